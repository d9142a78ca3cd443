// Where the editor's own tooltips (the completion list and its details, the math preview) may lie:
// inside the editor's own box, so that the pane around it never cuts them off. They stay children
// of the editor, whose box contains their layout and painting: a list or preview that changes as a
// key is typed repaints the editor, never the whole window.
import { tooltips, type EditorView } from "@codemirror/view";
import type { Extension } from "@codemirror/state";

/** The part of the window the editor shows, where a tooltip is placed whole (flipped to the other
 * side of its line or slid along when there is no room). */
export function editorTooltipSpace(view: EditorView): { top: number; left: number; bottom: number; right: number } {
  const box = view.dom.getBoundingClientRect();
  const win = view.dom.ownerDocument.defaultView;
  const width = win?.innerWidth ?? box.right;
  const height = win?.innerHeight ?? box.bottom;
  return {
    top: Math.max(0, box.top),
    left: Math.max(0, box.left),
    bottom: Math.min(height, box.bottom),
    right: Math.min(width, box.right),
  };
}

export function editorTooltips(): Extension {
  return tooltips({ tooltipSpace: editorTooltipSpace });
}
