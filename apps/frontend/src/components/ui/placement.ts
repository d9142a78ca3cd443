// Where a floating box (tooltip, popover) goes beside the element it belongs to so that it stays
// inside the window: on the side asked for, on the opposite side when that has more room, and
// slid along the side until it fits.

export type Side = "top" | "bottom" | "left" | "right";
export type Align = "center" | "start" | "end";

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Placement {
  left: number;
  top: number;
  side: Side;
}

const opposite: Record<Side, Side> = { top: "bottom", bottom: "top", left: "right", right: "left" };

/** Room between the anchor and the window's edge on `side`. */
function roomOn(side: Side, anchor: Rect, viewport: Size, gap: number, margin: number): number {
  switch (side) {
    case "top":
      return anchor.top - gap - margin;
    case "bottom":
      return viewport.height - (anchor.top + anchor.height) - gap - margin;
    case "left":
      return anchor.left - gap - margin;
    case "right":
      return viewport.width - (anchor.left + anchor.width) - gap - margin;
  }
}

/** `value` moved into [low, high]; when the range is empty, `low` (the start stays visible). */
function clampStart(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, high));
}

/**
 * The top-left corner of a `box` placed beside `anchor` on `side` (or the opposite side when the
 * box does not fit there and has more room on the other), `gap` pixels away, aligned with the
 * anchor along that side as `align` says, then slid so that it keeps `margin` pixels from each
 * window edge (its start edge wins when it is larger than the window).
 */
export function placeBeside(
  anchor: Rect,
  box: Size,
  viewport: Size,
  { side = "bottom", align = "center", gap = 6, margin = 8 }: { side?: Side; align?: Align; gap?: number; margin?: number } = {},
): Placement {
  const vertical = side === "top" || side === "bottom";
  const need = vertical ? box.height : box.width;
  let chosen = side;
  if (roomOn(side, anchor, viewport, gap, margin) < need) {
    const other = opposite[side];
    if (roomOn(other, anchor, viewport, gap, margin) > roomOn(side, anchor, viewport, gap, margin)) chosen = other;
  }

  const alongStart = vertical ? anchor.left : anchor.top;
  const alongLength = vertical ? anchor.width : anchor.height;
  const boxLength = vertical ? box.width : box.height;
  const along =
    align === "start" ? alongStart : align === "end" ? alongStart + alongLength - boxLength : alongStart + (alongLength - boxLength) / 2;

  let left: number;
  let top: number;
  if (vertical) {
    left = along;
    top = chosen === "top" ? anchor.top - gap - box.height : anchor.top + anchor.height + gap;
  } else {
    top = along;
    left = chosen === "left" ? anchor.left - gap - box.width : anchor.left + anchor.width + gap;
  }
  left = clampStart(left, margin, viewport.width - margin - box.width);
  top = clampStart(top, margin, viewport.height - margin - box.height);
  return { left: Math.round(left), top: Math.round(top), side: chosen };
}

/** The window's size, for placing boxes in it. */
export function windowSize(): Size {
  return { width: window.innerWidth, height: window.innerHeight };
}
