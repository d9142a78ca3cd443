// Zoom of the PDF preview: "fit" follows the pane's width, a number is a fixed scale.

export type Zoom = "fit" | number;

export const zoomSteps = [0.5, 0.75, 1, 1.25, 1.5, 2, 3] as const;

/** The zoom one step in `direction` (-1 out, +1 in) from `zoom`, clamped to the first and last step. */
export function stepZoom(zoom: Zoom, direction: -1 | 1): number {
  const value = zoom === "fit" ? 1 : zoom;
  let position = zoomSteps.findIndex((step) => step >= value - 0.000001);
  if (position < 0) position = 2;
  const next = Math.min(Math.max(position + direction, 0), zoomSteps.length - 1);
  return zoomSteps[next];
}

export function zoomLabel(zoom: Zoom): string {
  return zoom === "fit" ? "Fit" : `${Math.round(zoom * 100)}%`;
}

/** Space left and right of a fitted page, together. */
export const fitMargin = 24;

/** CSS pixels per PDF point for a page `pageWidth` points wide in a pane `paneWidth` pixels wide. */
export function pageScale(zoom: Zoom, paneWidth: number, pageWidth: number): number {
  if (zoom !== "fit") return zoom;
  return Math.max((paneWidth - fitMargin) / pageWidth, 0.1);
}
