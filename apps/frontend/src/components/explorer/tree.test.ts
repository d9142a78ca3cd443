import { describe, expect, it } from "vitest";
import { entry } from "../../test/fixtures";
import type { DirectoryEntry } from "../../lib/types";
import {
  chosenPaths,
  collapsedFolder,
  deleteQuestion,
  entryIcon,
  isProminentEntry,
  nextFolderState,
  rowIndent,
  type FolderEvent,
  type FolderState,
} from "./tree";

function file(extension: string | null): DirectoryEntry {
  return { name: "x", path: "/p/x", isDir: false, isFile: true, extension };
}

describe("row looks", () => {
  it.each([
    ["a folder, whatever its name", { ...entry("figs.png", true) }, "folder", false],
    ["a LaTeX source", file("tex"), "text", true],
    ["a source in upper case (not a tex icon in colour)", file("TEX"), "file", false],
    ["a bibliography", file("bib"), "text", false],
    ["an image in any case", file("PNG"), "image", false],
    ["a web image", file("webp"), "image", false],
    ["an EPS figure", file("eps"), "image", false],
    ["a PDF", file("pdf"), "file", false],
    ["no extension", file(null), "file", false],
  ])("%s", (_, item, icon, prominent) => {
    expect(entryIcon(item)).toBe(icon);
    expect(isProminentEntry(item)).toBe(prominent);
  });

  it("indents 8 px plus 12 px per level", () => {
    expect([0, 1, 3].map(rowIndent)).toEqual([8, 20, 44]);
  });
});

describe("delete question", () => {
  it.each([
    [entry("intro.tex"), 'Move "intro.tex" to the Trash?'],
    [entry("chapters", true), 'Move the folder "chapters" and everything in it to the Trash?'],
    [entry("الفصل الأول.tex"), 'Move "الفصل الأول.tex" to the Trash?'],
  ])("%o", (item, question) => {
    expect(deleteQuestion(item)).toBe(question);
  });
});

describe("open dialog answers", () => {
  it.each([
    [null, []],
    [undefined, []],
    ["/tmp/a.png", ["/tmp/a.png"]],
    [["/tmp/a.png", "/tmp/b.bib"], ["/tmp/a.png", "/tmp/b.bib"]],
    [[], []],
  ])("%o becomes %o", (answer, list) => {
    expect(chosenPaths(answer)).toEqual(list);
  });
});

describe("folder row state", () => {
  const listing = [entry("intro.tex", false, "/p/chapters")];
  const run = (events: FolderEvent[], from: FolderState = collapsedFolder) => events.reduce(nextFolderState, from);

  it("a first click asks for a listing; its answer expands; later clicks only toggle", () => {
    const asking = run([{ type: "click" }]);
    expect(asking).toMatchObject({ expanded: false, request: 1, intent: "expand" });
    const open = run([{ type: "listed", request: 1, files: listing }], asking);
    expect(open).toMatchObject({ expanded: true, children: listing, intent: null });
    const closed = run([{ type: "click" }], open);
    expect(closed).toMatchObject({ expanded: false, children: listing, request: 1 });
    expect(run([{ type: "click" }], closed)).toMatchObject({ expanded: true, request: 1, intent: null });
  });

  it("a folder listed empty lists again on the next click", () => {
    const empty = run([{ type: "click" }, { type: "listed", request: 1, files: [] }]);
    expect(empty).toMatchObject({ expanded: true, children: [] });
    expect(run([{ type: "click" }, { type: "click" }], empty)).toMatchObject({ request: 2, intent: "expand" });
  });

  it("a failed first listing leaves the folder closed and asks for nothing more", () => {
    expect(run([{ type: "click" }, { type: "failed", request: 1 }])).toEqual({ ...collapsedFolder, request: 1 });
  });

  it("a change of the project's files lists an open folder again and replaces its children", () => {
    const open = run([{ type: "click" }, { type: "listed", request: 1, files: listing }]);
    const refreshing = run([{ type: "filesChanged" }], open);
    expect(refreshing).toMatchObject({ expanded: true, children: listing, request: 2, intent: "refresh" });
    const fresh = [...listing, entry("outro.tex", false, "/p/chapters")];
    expect(run([{ type: "listed", request: 2, files: fresh }], refreshing)).toMatchObject({
      expanded: true,
      children: fresh,
      intent: null,
    });
  });

  it("a refresh that fails closes the folder and forgets its children", () => {
    const open = run([{ type: "click" }, { type: "listed", request: 1, files: listing }]);
    expect(run([{ type: "filesChanged" }, { type: "failed", request: 2 }], open)).toMatchObject({
      expanded: false,
      children: null,
      intent: null,
    });
  });

  it("only the latest listing counts: an older answer is dropped", () => {
    const open = run([{ type: "click" }, { type: "listed", request: 1, files: listing }]);
    const twice = run([{ type: "filesChanged" }, { type: "filesChanged" }], open);
    expect(twice.request).toBe(3);
    expect(run([{ type: "listed", request: 2, files: [] }], twice)).toBe(twice);
    expect(run([{ type: "failed", request: 2 }], twice)).toBe(twice);
    // Repeated answers to a finished listing change nothing either.
    const done = run([{ type: "listed", request: 3, files: listing }], twice);
    expect(run([{ type: "failed", request: 3 }], done)).toBe(done);
  });

  it("a closed folder forgets its last listing when the files change, so the next click lists afresh", () => {
    const closed = run([{ type: "click" }, { type: "listed", request: 1, files: listing }, { type: "click" }]);
    const changed = run([{ type: "filesChanged" }], closed);
    expect(changed).toMatchObject({ expanded: false, children: null, intent: null });
    expect(run([{ type: "click" }], changed)).toMatchObject({ intent: "expand" });
  });

  it("a change while the first listing runs asks again and still expands with the new answer", () => {
    const asking = run([{ type: "click" }, { type: "filesChanged" }]);
    expect(asking).toMatchObject({ request: 2, intent: "expand" });
    expect(run([{ type: "listed", request: 1, files: [] }], asking)).toBe(asking);
    expect(run([{ type: "listed", request: 2, files: listing }], asking)).toMatchObject({ expanded: true, children: listing });
  });

  it("a new file to show opens a closed folder as a click would, and leaves an open or opening one be", () => {
    expect(run([{ type: "reveal" }])).toMatchObject({ request: 1, intent: "expand" });
    const open = run([{ type: "click" }, { type: "listed", request: 1, files: listing }]);
    expect(run([{ type: "reveal" }], open)).toBe(open);
    const opening = run([{ type: "click" }]);
    expect(run([{ type: "reveal" }], opening)).toBe(opening);
    // Closed after a change of the files: listed afresh, then open.
    const closed = run([{ type: "click" }, { type: "filesChanged" }], open);
    expect(run([{ type: "reveal" }, { type: "listed", request: 3, files: listing }], closed)).toMatchObject({
      expanded: true,
      children: listing,
    });
  });
});
