import { describe, expect, it } from "vitest";
import { indentMore } from "@codemirror/commands";
import { indentUnit } from "@codemirror/language";
import { EditorSelection, EditorState, Text, type Transaction } from "@codemirror/state";
import { isLatexFile } from "./latexLanguage";
import { latexTokenRanges, visibleLineSpans } from "./rtl";
import { createEditorState, EditorStateCache, reconfigure, type EditorConfig } from "./editorState";
import { clampLine } from "./SourceEditor";

const config: EditorConfig = { fontSize: 14, tabSize: 4, wordWrap: true, showLineNumbers: true, theme: "light" };

function tokens(text: string): string[] {
  return latexTokenRanges(text).map((r) => text.slice(r.from, r.to));
}

describe("LaTeX tokens kept left to right", () => {
  it.each([
    ["\\section{مقدمة}", ["\\section{", "}"]],
    ["$x^2$ هذه معادلة", ["$x^2$"]],
    ["\\\\ سطر جديد", ["\\\\"]],
    ["نص \\[a+b\\] و \\(c\\) هنا", ["\\[a+b\\]", "\\(c\\)"]],
    ["$$a \\$ b$$ و $c$", ["$$a \\$ b$$", "$c$"]],
    ["\\begin*[x] \\@ \\{", ["\\begin*[", "]", "\\@", "\\{"]],
    ["\\textbf *", ["\\textbf"]],
    ["سعر $5 فقط", []],
    ["[a] {b}", ["[", "]", "{", "}"]],
  ])("%s", (text, expected) => {
    expect(tokens(text)).toEqual(expected);
  });

  it("math spans do not run across lines", () => {
    expect(tokens("\\[a\nb\\]")).toEqual(["\\[", "\\]"]);
    expect(tokens("$a\nb$")).toEqual([]);
  });

  it("shifts ranges by the offset of the scanned text", () => {
    expect(latexTokenRanges("ab \\x", 10)).toEqual([{ from: 13, to: 15 }]);
  });
});

describe("visible line spans", () => {
  const doc = Text.of(["first", "second", "third", "fourth"]);
  // Line starts: 0, 6, 13, 19; ends: 5, 12, 18, 25.
  it.each([
    [[{ from: 2, to: 8 }], [{ from: 0, to: 12 }]],
    [[{ from: 2, to: 3 }, { from: 4, to: 14 }], [{ from: 0, to: 18 }]],
    [[{ from: 0, to: 1 }, { from: 20, to: 21 }], [{ from: 0, to: 5 }, { from: 19, to: 25 }]],
    [[], []],
  ])("%j widens to %j", (visible, expected) => {
    expect(visibleLineSpans(doc, visible)).toEqual(expected);
  });
});

describe("isLatexFile", () => {
  it.each([
    ["notes.TEX", true],
    ["/p/class.CLS", true],
    ["a.sty", true],
    ["x.ltx", true],
    ["refs.bib", false],
    ["README", false],
    ["main.tex.bak", false],
    ["/dir.tex/README", false],
  ])("%s → %s", (path, expected) => {
    expect(isLatexFile(path)).toBe(expected);
  });
});

describe("editor state cache", () => {
  const build = (text: string) => () => createEditorState("/p/a.tex", text, config, () => {});

  it("restores a file's state, with its history, while the text is unchanged", () => {
    const cache = new EditorStateCache();
    let state = build("abc")();
    state = state.update({ changes: { from: 3, insert: "d" }, selection: EditorSelection.cursor(4) }).state;
    cache.store("/p/a.tex", state);
    expect(cache.take("/p/a.tex", "abcd", build("abcd"))).toBe(state);
  });

  it("builds a fresh state when the text differs or the path is spelled otherwise", () => {
    const cache = new EditorStateCache();
    const state = build("abc")();
    cache.store("/p/a.tex", state);
    expect(cache.take("/p/a.tex", "abx", build("abx")).doc.toString()).toBe("abx");
    expect(cache.take("/p/A.tex", "abc", build("abc"))).not.toBe(state);
  });
});

describe("editor state", () => {
  function run(state: EditorState, command: (t: { state: EditorState; dispatch: (tr: Transaction) => void }) => boolean) {
    let next = state;
    command({ state, dispatch: (tr) => (next = tr.state) });
    return next;
  }

  it("indents by the tab size in spaces, never a tab", () => {
    const state = createEditorState("/p/a.tex", "x", { ...config, tabSize: 2 }, () => {});
    expect(run(state, indentMore).doc.toString()).toBe("  x");
  });

  // A stored tab size the editor cannot use (an older version kept any number) opens the file
  // with the default; a huge one once threw for every file.
  it.each([
    [600_000_000, 4],
    [0, 4],
    [17, 4],
    [2.5, 4],
    [Number.NaN, 4],
    [1, 1],
    [16, 16],
  ])("tab size %s is used as %s", (stored, used) => {
    const state = createEditorState("/p/a.tex", "x", { ...config, tabSize: stored }, () => {});
    expect(state.tabSize).toBe(used);
    expect(run(state, indentMore).doc.toString()).toBe(" ".repeat(used) + "x");
    const again = state.update({ effects: reconfigure("/p/a.tex", { ...config, tabSize: stored }) }).state;
    expect(again.facet(indentUnit)).toBe(" ".repeat(used));
  });
});

describe("clampLine", () => {
  it.each([
    [0, 5, 1],
    [-3, 5, 1],
    [3, 5, 3],
    [99, 5, 5],
  ])("line %i of %i → %i", (line, count, expected) => {
    expect(clampLine(line, count)).toBe(expected);
  });
});
