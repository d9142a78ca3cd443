import { describe, expect, it, vi } from "vitest";
import { deferred, settle, type Deferred } from "../../test/bridge";
import { createPdfLoader, type LoadState } from "./pdfLoader";

interface FakeTask {
  name: string;
  opened: Deferred<string>;
  destroyed: boolean;
}

/** A loader whose reads and openings finish only when the test says so. */
function harness() {
  const reads: { path: string; answer: Deferred<Uint8Array> }[] = [];
  const tasks: FakeTask[] = [];
  const states: LoadState<string>[] = [];
  const loader = createPdfLoader<string>({
    read(path) {
      const answer = deferred<Uint8Array>();
      reads.push({ path, answer });
      return answer.promise;
    },
    open(bytes) {
      const task: FakeTask = { name: new TextDecoder().decode(bytes), opened: deferred<string>(), destroyed: false };
      tasks.push(task);
      return {
        promise: task.opened.promise,
        destroy() {
          task.destroyed = true;
        },
      };
    },
    onState: (state) => states.push(state),
  });
  const bytes = (text: string) => new TextEncoder().encode(text);
  return { loader, reads, tasks, states, bytes, kinds: () => states.map((s) => s.kind) };
}

describe("loading the preview's document", () => {
  it("keeps the old document until the new one is parsed, then destroys it", async () => {
    const h = harness();
    h.loader.load("/p/main.pdf");
    h.reads[0].answer.resolve(h.bytes("rev1"));
    await settle();
    h.tasks[0].opened.resolve("doc1");
    await settle();
    expect(h.states.at(-1)).toEqual({ kind: "ready", document: "doc1" });

    h.loader.load("/p/main.pdf");
    h.reads[1].answer.resolve(h.bytes("rev2"));
    await settle();
    expect(h.tasks[0].destroyed).toBe(false);
    h.tasks[1].opened.resolve("doc2");
    await settle();
    // No loading state in between: the old pages stay on screen.
    expect(h.kinds()).toEqual(["loading", "ready", "ready"]);
    expect(h.tasks.map((t) => t.destroyed)).toEqual([true, false]);
  });

  it("shows only the later of two quick revisions and destroys the earlier when it arrives", async () => {
    const h = harness();
    h.loader.load("/p/main.pdf");
    h.reads[0].answer.resolve(h.bytes("rev1"));
    await settle();
    h.loader.load("/p/main.pdf");
    h.reads[1].answer.resolve(h.bytes("rev2"));
    await settle();
    h.tasks[1].opened.resolve("doc2");
    await settle();
    h.tasks[0].opened.resolve("doc1");
    await settle();
    expect(h.states.filter((s) => s.kind === "ready")).toEqual([{ kind: "ready", document: "doc2" }]);
    expect(h.tasks.map((t) => t.destroyed)).toEqual([true, false]);
  });

  it("a read that is overtaken is never opened; a stale failure is ignored", async () => {
    const h = harness();
    h.loader.load("/p/a.pdf");
    h.loader.load("/p/b.pdf");
    h.reads[0].answer.resolve(h.bytes("a"));
    h.reads[1].answer.reject("'/p/b.pdf' is not a valid PDF (missing %PDF header)");
    await settle();
    expect(h.tasks).toEqual([]);
    h.loader.load("/p/c.pdf");
    h.reads[2].answer.resolve(h.bytes("c"));
    await settle();
    h.loader.load(null);
    h.tasks[0].opened.reject(new Error("too late"));
    await settle();
    expect(h.kinds()).toEqual(["loading", "loading", "error", "loading", "empty"]);
    expect(h.tasks[0].destroyed).toBe(true);
  });

  it("reports a failure with its text, logs it, and loads again from the error state", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const h = harness();
    h.loader.load("/p/main.pdf");
    h.reads[0].answer.resolve(h.bytes("junk"));
    await settle();
    h.tasks[0].opened.reject(Object.assign(new Error("Invalid PDF structure."), { name: "InvalidPDFException" }));
    await settle();
    expect(h.states.at(-1)).toEqual({
      kind: "error",
      message: "The file is not a valid PDF (InvalidPDFException: Invalid PDF structure.).",
    });
    expect(log).toHaveBeenCalledWith("PDF preview failed to load", "/p/main.pdf", expect.anything());
    expect(h.tasks[0].destroyed).toBe(true);
    h.loader.load("/p/main.pdf");
    expect(h.states.at(-1)).toEqual({ kind: "loading" });
  });

  it("no path, or the viewer going away, destroys the shown and the pending documents", async () => {
    const h = harness();
    h.loader.load("/p/main.pdf");
    h.reads[0].answer.resolve(h.bytes("one"));
    await settle();
    h.tasks[0].opened.resolve("doc1");
    await settle();
    h.loader.load(null);
    expect(h.tasks[0].destroyed).toBe(true);
    expect(h.states.at(-1)).toEqual({ kind: "empty" });

    h.loader.load("/p/main.pdf");
    h.reads[1].answer.resolve(h.bytes("two"));
    await settle();
    h.loader.dispose();
    expect(h.tasks[1].destroyed).toBe(true);
    h.tasks[1].opened.resolve("doc2");
    await settle();
    expect(h.states.at(-1)).toEqual({ kind: "loading" });
  });
});
