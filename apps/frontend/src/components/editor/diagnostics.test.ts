import { afterEach, describe, expect, it } from "vitest";
import { EditorState, Text } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { result } from "../../test/fixtures";
import type { Diagnostic } from "../../lib/types";
import { createEditorState } from "./editorState";
import { buildDiagnosticMarks, lineMarksFor, setDiagnostics, type LineMark } from "./diagnostics";

const doc = Text.of(["one", "two", "three"]);

/** Each marked line as [line number, class, title]. */
function marked(marks: readonly LineMark[], text: Text = doc) {
  const out: [number, string, string][] = [];
  const iter = buildDiagnosticMarks(text, marks).iter();
  for (; iter.value !== null; iter.next()) {
    const spec = iter.value.spec as { class: string; attributes: { title: string } };
    out.push([text.lineAt(iter.from).number, spec.class, spec.attributes.title]);
  }
  return out;
}

const mark = (line: number, severity: LineMark["severity"], message: string): LineMark => ({ line, severity, message });

describe("diagnostic line marks", () => {
  it.each<[string, LineMark[], [number, string, string][]]>([
    [
      "a warning then an error on one line: marked as an error, both messages in order",
      [mark(2, "warning", "Overfull box"), mark(2, "error", "Undefined control sequence.")],
      [[2, "cm-diag-line cm-diag-error", "Overfull box\nUndefined control sequence."]],
    ],
    [
      "an info after an error keeps the error",
      [mark(1, "error", "e"), mark(1, "info", "i"), mark(1, "warning", "w")],
      [[1, "cm-diag-line cm-diag-error", "e\ni\nw"]],
    ],
    [
      "line 0 marks the first line; beyond the end marks the last",
      [mark(0, "info", "zero"), mark(99, "warning", "far")],
      [
        [1, "cm-diag-line cm-diag-info", "zero"],
        [3, "cm-diag-line cm-diag-warning", "far"],
      ],
    ],
    [
      "lines come out in ascending order whatever the input order",
      [mark(3, "info", "c"), mark(1, "warning", "a"), mark(-5, "error", "b")],
      [
        [1, "cm-diag-line cm-diag-error", "a\nb"],
        [3, "cm-diag-line cm-diag-info", "c"],
      ],
    ],
    ["no input, no marks", [], []],
  ])("%s", (_, marks, expected) => {
    expect(marked(marks)).toEqual(expected);
  });

  it("marks the only line of an empty document", () => {
    expect(marked([mark(7, "error", "x")], Text.of([""]))).toEqual([[1, "cm-diag-line cm-diag-error", "x"]]);
  });
});

describe("which diagnostics reach the editor", () => {
  const open = "/home/ana/Thesis/main.tex";
  const d = (file: string | null, line: number | null, message = "m"): Diagnostic => ({
    severity: "error",
    file,
    line,
    message,
    context: null,
  });

  it("keeps those of the open file with a line, in the result's order, reduced to line, severity and message", () => {
    const diagnostics: Diagnostic[] = [
      d(open, 5, "first"),
      d("/home/ana/Thesis/chapter.tex", 2, "other file"),
      d(null, 3, "no file"),
      d(open, null, "no line"),
      { ...d("\\home\\ana\\Thesis\\.\\main.tex", 1, "same file spelled otherwise"), severity: "warning", context: "ctx" },
    ];
    expect(lineMarksFor(result({ diagnostics }), open)).toEqual([
      { line: 5, severity: "error", message: "first" },
      { line: 1, severity: "warning", message: "same file spelled otherwise" },
    ]);
  });

  it("is empty without a compile result", () => {
    expect(lineMarksFor(null, open)).toEqual([]);
  });
});

describe("marks in a live editor", () => {
  let view: EditorView | null = null;
  afterEach(() => view?.destroy());

  const markedLines = (v: EditorView) =>
    [...v.contentDOM.querySelectorAll(".cm-line")].flatMap((line, i) =>
      line.classList.contains("cm-diag-line") ? [[i + 1, line.className.match(/cm-diag-(error|warning|info)/)![1], line.getAttribute("title")]] : [],
    );

  function start(text: string) {
    const state: EditorState = createEditorState(
      "/p/a.tex",
      text,
      { fontSize: 14, tabSize: 4, wordWrap: true, showLineNumbers: true, theme: "light" },
      () => {},
    );
    view = new EditorView({ state, parent: document.body });
    return view;
  }

  it("move with edits above them and are replaced whole by the next list", () => {
    const v = start("a\nb\nc");
    v.dispatch({ effects: setDiagnostics.of([mark(2, "error", "bad b"), mark(3, "info", "box")]) });
    expect(markedLines(v)).toEqual([
      [2, "error", "bad b"],
      [3, "info", "box"],
    ]);

    v.dispatch({ changes: { from: 0, insert: "new\nlines\n" } });
    expect(markedLines(v)).toEqual([
      [4, "error", "bad b"],
      [5, "info", "box"],
    ]);
    // The right-to-left line marks share the line element.
    expect(v.contentDOM.querySelectorAll(".cm-line")[3].getAttribute("dir")).toBe("auto");

    v.dispatch({ effects: setDiagnostics.of([mark(1, "warning", "w")]) });
    expect(markedLines(v)).toEqual([[1, "warning", "w"]]);

    v.dispatch({ effects: setDiagnostics.of([]) });
    expect(markedLines(v)).toEqual([]);
  });
});
