import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { EditorSelection } from "@codemirror/state";
import { undo } from "@codemirror/commands";
import { isUnsaved, textOf, useAppStore } from "../../store";
import { getEditorView } from "./editorBridge";
import { SourceEditor } from "./SourceEditor";
import { result } from "../../test/fixtures";

const a = "/p/a.tex";
const b = "/p/b.tex";

function view() {
  const v = getEditorView();
  if (v === null) throw new Error("no editor view");
  return v;
}

function type(text: string, at = view().state.doc.length) {
  act(() => view().dispatch({ changes: { from: at, insert: text }, selection: EditorSelection.cursor(at + text.length) }));
}

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
});

afterEach(() => {
  cleanup();
});

describe("SourceEditor", () => {
  it("shows a hint without a file and registers no view", () => {
    render(<SourceEditor />);
    expect(screen.getByText("Select a file from the explorer to start editing")).toBeTruthy();
    expect(getEditorView()).toBeNull();
  });

  it("shows the store's text and hands every edit back as the whole text", () => {
    useAppStore.setState({ currentFile: a, fileContent: "\\section{مقدمة}\nhello" });
    render(<SourceEditor />);
    expect(screen.getByTestId("source-editor").textContent).toContain("hello");
    type("!");
    expect(textOf(useAppStore.getState().fileContent)).toBe("\\section{مقدمة}\nhello!");
  });

  it("counts an edit undone by hand as saved, and a same-length change as unsaved", () => {
    useAppStore.setState({ currentFile: a, fileContent: "one\ntwo", savedContent: "one\ntwo" });
    render(<SourceEditor />);
    type("!");
    expect(isUnsaved(useAppStore.getState())).toBe(true);
    act(() => view().dispatch({ changes: { from: 7, to: 8 } }));
    expect(isUnsaved(useAppStore.getState())).toBe(false);
    act(() => view().dispatch({ changes: { from: 0, to: 1, insert: "O" } }));
    expect(isUnsaved(useAppStore.getState())).toBe(true);
    expect(textOf(useAppStore.getState().fileContent)).toBe("One\ntwo");
  });

  it("marks lines auto-directed and LaTeX tokens left to right", () => {
    useAppStore.setState({ currentFile: a, fileContent: "\\section{مقدمة}" });
    render(<SourceEditor />);
    const line = screen.getByTestId("source-editor").querySelector(".cm-line")!;
    expect(line.getAttribute("dir")).toBe("auto");
    const marks = [...line.querySelectorAll(".cm-latex-ltr")].map((m) => [m.textContent, m.getAttribute("dir")]);
    expect(marks).toEqual([
      ["\\section{", "ltr"],
      ["}", "ltr"],
    ]);
  });

  it("replaces its text when the store's text changes from outside", () => {
    useAppStore.setState({ currentFile: a, fileContent: "old" });
    render(<SourceEditor />);
    act(() => useAppStore.setState({ fileContent: "new text" }));
    expect(view().state.doc.toString()).toBe("new text");
  });

  it("restores a file's selection and history on return, unless its text changed meanwhile", () => {
    useAppStore.setState({ currentFile: a, fileContent: "abc" });
    render(<SourceEditor />);
    type("d");
    act(() => view().dispatch({ selection: EditorSelection.cursor(1) }));
    act(() => useAppStore.setState({ currentFile: b, fileContent: "other" }));
    expect(view().state.doc.toString()).toBe("other");
    act(() => useAppStore.setState({ currentFile: a, fileContent: "abcd" }));
    expect(view().state.selection.main.head).toBe(1);
    act(() => void undo(view()));
    expect(view().state.doc.toString()).toBe("abc");

    act(() => useAppStore.setState({ currentFile: b, fileContent: "other" }));
    act(() => useAppStore.setState({ currentFile: a, fileContent: "read again" }));
    expect(view().state.doc.toString()).toBe("read again");
    expect(undo(view())).toBe(false);
  });

  it("restyles on a settings change without moving the cursor", () => {
    useAppStore.setState({ currentFile: a, fileContent: "abc\ndef" });
    render(<SourceEditor />);
    act(() => view().dispatch({ selection: EditorSelection.cursor(5) }));
    act(() => useAppStore.setState({ settings: { ...useAppStore.getState().settings, fontSize: 22, showLineNumbers: false } }));
    expect(view().state.selection.main.head).toBe(5);
    expect(view().dom.querySelector(".cm-lineNumbers")).toBeNull();
  });

  it.each([
    [0, "one"],
    [2, "two"],
    [40, "three"],
  ])("a reveal of line %i selects %s and is cleared", (line, selected) => {
    useAppStore.setState({ currentFile: a, fileContent: "one\ntwo\nthree" });
    render(<SourceEditor />);
    act(() => useAppStore.setState({ reveal: { path: a, line, nonce: 1 } }));
    const { from, to } = view().state.selection.main;
    expect(view().state.sliceDoc(from, to)).toBe(selected);
    expect(useAppStore.getState().reveal).toBeNull();
  });

  it("leaves a reveal for another file in the store", () => {
    useAppStore.setState({ currentFile: a, fileContent: "one\ntwo" });
    render(<SourceEditor />);
    act(() => useAppStore.setState({ reveal: { path: b, line: 2, nonce: 1 } }));
    expect(useAppStore.getState().reveal).not.toBeNull();
    expect(view().state.selection.main.head).toBe(0);
  });

  it("marks the lines of the open file from the compile result, and follows file switches", () => {
    const diagnostics = [
      { severity: "warning" as const, file: b, line: 1, message: "in b", context: null },
      { severity: "error" as const, file: "/p/./a.tex", line: 2, message: "in a", context: null },
    ];
    const markedLines = () =>
      [...screen.getByTestId("source-editor").querySelectorAll(".cm-diag-line")].map((l) => [l.textContent, l.getAttribute("title")]);
    useAppStore.setState({ currentFile: a, fileContent: "one\ntwo", compileResult: result({ diagnostics }) });
    render(<SourceEditor />);
    expect(markedLines()).toEqual([["two", "in a"]]);
    act(() => useAppStore.setState({ currentFile: b, fileContent: "bee" }));
    expect(markedLines()).toEqual([["bee", "in b"]]);
    act(() => useAppStore.setState({ compileResult: null }));
    expect(markedLines()).toEqual([]);
  });

  it("clears the bridge when the file is closed", () => {
    useAppStore.setState({ currentFile: a, fileContent: "x" });
    render(<SourceEditor />);
    expect(getEditorView()).not.toBeNull();
    act(() => useAppStore.setState({ currentFile: null, fileContent: "" }));
    expect(getEditorView()).toBeNull();
  });
});
