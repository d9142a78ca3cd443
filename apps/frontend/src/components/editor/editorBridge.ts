// The one live editor view, so that insertion, previews and forward search can act on it.
import type { EditorView } from "@codemirror/view";

let currentView: EditorView | null = null;

export function setEditorView(view: EditorView | null): void {
  currentView = view;
}

export function getEditorView(): EditorView | null {
  return currentView;
}
