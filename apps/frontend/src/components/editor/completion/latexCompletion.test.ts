import { afterEach, describe, expect, it } from "vitest";
import { acceptCompletion, completionStatus, currentCompletions, startCompletion } from "@codemirror/autocomplete";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { latexCompletion } from "./latexCompletion";

// jsdom lays nothing out; the completion tooltip measures text ranges all the same.
const emptyRects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
Range.prototype.getClientRects ??= emptyRects;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
});

async function settle(check: () => boolean) {
  for (let i = 0; i < 100 && !check(); i++) await new Promise((r) => setTimeout(r, 20));
}

function open(doc: string, checkPackages: (names: string[]) => Promise<string[]> = async () => []) {
  view = new EditorView({
    state: EditorState.create({
      doc,
      selection: { anchor: doc.length },
      extensions: latexCompletion(checkPackages, async () => []),
    }),
    parent: document.body,
  });
  return view;
}

describe("the completion extension", () => {
  it("opens the environment list right after \\begin is accepted", async () => {
    const v = open("\\begin{document}\n\\beg");
    startCompletion(v);
    await settle(() => completionStatus(v.state) === "active");
    await new Promise((r) => setTimeout(r, 100)); // the list ignores accepting at first
    expect(acceptCompletion(v)).toBe(true);
    expect(v.state.doc.toString()).toBe("\\begin{document}\n\\begin{}");
    await settle(() => currentCompletions(v.state).some((c) => c.label === "itemize"));
    expect(currentCompletions(v.state).map((c) => c.label)).toContain("itemize");
  });

  it("asks the TeX distribution about every catalogue package once", async () => {
    const asked: string[][] = [];
    const v = open("\\usepackage{ams", async (names: string[]) => {
      asked.push(names);
      return ["amsmath"];
    });
    startCompletion(v);
    await settle(() => completionStatus(v.state) === "active");
    expect(currentCompletions(v.state).find((c) => c.label === "amsmath")?.detail).toBe("installed");
    v.dispatch({ changes: { from: v.state.doc.length, insert: "s" } });
    startCompletion(v);
    await settle(() => completionStatus(v.state) === "active");
    expect(asked).toHaveLength(1);
    expect(asked[0].slice(0, 2)).toEqual(["amsmath", "amssymb"]);
  });
});
