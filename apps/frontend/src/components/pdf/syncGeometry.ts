// Geometry of SyncTeX navigation on the preview's pages: forward-search marks, the point of a
// click, and the point in the middle of the view. Page positions are in page-column pixels.
import type { ForwardBox } from "../../lib/types";

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** A page element as laid out: its number, box in the column and CSS pixels per PDF point. */
export interface PlacedPage extends Rect {
  page: number;
  scale: number;
}

export interface PdfPoint {
  page: number;
  x: number;
  y: number;
}

/** Boxes thinner than this are drawn as a band across the page. */
const thinBox = 4;

export interface MarkPlan {
  marks: Rect[];
  /** Where the scroll area goes so that the topmost mark sits in the middle of the view. */
  scrollTop: number;
  scrollLeft: number;
}

/**
 * The marks for forward-search boxes on a page `pageWidth` CSS pixels wide shown at `scale`
 * (positions inside the page element), and the scroll position that centres them in a view
 * `viewHeight` high when the page element sits at `page.left`, `page.top`.
 */
export function planMarks(boxes: ForwardBox[], page: PlacedPage, viewHeight: number): MarkPlan {
  const { scale, width: pageWidth } = page;
  let highest = Infinity;
  let leftmost = Infinity;
  const marks = boxes.map((box) => {
    const height = Math.max(box.height, 6) * scale;
    let left = box.h * scale;
    let width = box.width * scale;
    if (width < thinBox) {
      left = pageWidth * 0.08;
      width = pageWidth * 0.84;
    }
    const bottom = box.v * scale;
    highest = Math.min(highest, bottom - height);
    leftmost = Math.min(leftmost, left);
    return { left: left - 3, top: bottom - height - 2, width: width + 6, height: height + 5 };
  });
  return {
    marks,
    scrollTop: page.top + highest - viewHeight / 2,
    scrollLeft: Math.max(0, page.left + leftmost - 40),
  };
}

/** A point of a page element in PDF points from the page's top-left corner. */
export function pointOnPage(page: PlacedPage, x: number, y: number): PdfPoint {
  return { page: page.page, x: (x - page.left) / page.scale, y: (y - page.top) / page.scale };
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/** The PDF point in the middle of the view, on the first page that reaches below the middle. */
export function viewCentre(
  pages: PlacedPage[],
  view: { scrollTop: number; scrollLeft: number; width: number; height: number },
): PdfPoint | null {
  if (pages.length === 0) return null;
  const c = view.scrollTop + view.height / 2;
  const page = pages.find((p) => p.top + p.height > c) ?? pages[pages.length - 1];
  const y = clamp(c - page.top, 0, page.height) / page.scale;
  const x = clamp(view.scrollLeft + view.width / 2 - page.left, 0, page.width) / page.scale;
  return { page: page.page, x, y };
}
