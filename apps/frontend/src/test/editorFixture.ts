// A real editor view in the page for tests of the features that act on the open editor.
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { setEditorView } from "../components/editor/editorBridge";
import { createEditorState, type EditorConfig } from "../components/editor/editorState";

// jsdom measures no text; the editor asks ranges for their boxes when it scrolls to the cursor.
Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

const config: EditorConfig = { fontSize: 14, tabSize: 2, wordWrap: false, showLineNumbers: false, theme: "light" };

const views: EditorView[] = [];

/** A registered editor on `marked`, where `|` marks the cursor and `«...»` a selection. */
export function openEditor(marked: string, path = "main.tex"): EditorView {
  const at = marked.search(/[|«]/);
  let text = marked;
  let selection = EditorSelection.single(0);
  if (at >= 0 && marked[at] === "|") {
    text = marked.slice(0, at) + marked.slice(at + 1);
    selection = EditorSelection.single(at);
  } else if (at >= 0) {
    const end = marked.indexOf("»", at);
    text = marked.slice(0, at) + marked.slice(at + 1, end) + marked.slice(end + 1);
    selection = EditorSelection.single(at, end - 1);
  }
  const view = new EditorView({ state: createEditorState(path, text, config, () => {}), parent: document.body });
  view.dispatch({ selection });
  views.push(view);
  setEditorView(view);
  return view;
}

/** The document with the main selection marked the way `openEditor` reads it. */
export function shown(view: EditorView): string {
  const { from, to } = view.state.selection.main;
  const doc = view.state.doc.toString();
  if (from === to) return doc.slice(0, from) + "|" + doc.slice(from);
  return doc.slice(0, from) + "«" + doc.slice(from, to) + "»" + doc.slice(to);
}

/** Destroys every editor opened and clears the registration. */
export function closeEditors(): void {
  for (const view of views.splice(0)) view.destroy();
  setEditorView(null);
}
