// The editor's own tooltips (the completion list, the math preview, the completion's details) are
// drawn in a layer of the page's own instead of inside the editor, so the pane that holds the
// editor never cuts them off; the editor keeps them inside the window.
import { EditorView, tooltips } from "@codemirror/view";
import type { Extension } from "@codemirror/state";

let layer: HTMLElement | null = null;

function tooltipLayer(): HTMLElement {
  if (layer === null || !layer.isConnected) {
    layer = document.createElement("div");
    layer.className = "cm-tooltip-layer";
    // A point at the window's corner that the tooltips hang from (a layer as large as the window
    // would be drawn over the whole page by the web view), under the interface's dialogs and
    // popovers (z-index 50) and over everything else.
    Object.assign(layer.style, { position: "fixed", left: "0", top: "0", width: "0", height: "0", zIndex: "40" });
    document.body.appendChild(layer);
  }
  return layer;
}

/** Tooltips of the editor in the page's layer, each as wide as its content (its own maximum
 * width still holds), since the layer itself has no width to give them. */
export function windowTooltips(): Extension {
  return [tooltips({ parent: tooltipLayer() }), EditorView.baseTheme({ ".cm-tooltip": { width: "max-content" } })];
}
