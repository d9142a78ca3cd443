// The editor's own tooltips (the completion list, the math preview, the completion's details) are
// drawn in a layer over the whole window instead of inside the editor, so the pane that holds the
// editor never cuts them off; the editor keeps them inside the window. The layer is laid out and
// painted on its own, as the editor is, so a list that changes repaints only the layer.
import { EditorView, tooltips } from "@codemirror/view";
import type { Extension } from "@codemirror/state";

let layer: HTMLElement | null = null;

function tooltipLayer(): HTMLElement {
  if (layer === null || !layer.isConnected) {
    layer = document.createElement("div");
    layer.className = "cm-tooltip-layer";
    // Under the interface's dialogs and popovers (z-index 50), over everything else.
    Object.assign(layer.style, { position: "fixed", inset: "0", zIndex: "40", pointerEvents: "none", contain: "strict" });
    document.body.appendChild(layer);
  }
  return layer;
}

/** Tooltips of the editor in the window-wide layer; the tooltips themselves take the pointer. */
export function windowTooltips(): Extension {
  return [tooltips({ parent: tooltipLayer() }), EditorView.baseTheme({ ".cm-tooltip": { pointerEvents: "auto" } })];
}
