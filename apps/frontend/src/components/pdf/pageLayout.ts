// Where every page of the preview sits and how many canvas pixels it takes, worked out before
// anything is drawn, so that the scroll height and the page attributes are right at once.
import { pageScale, type Zoom } from "./zoom";

/** A page's size in PDF points. */
export interface PageSize {
  width: number;
  height: number;
}

export interface PageBox {
  /** 1-based page number. */
  page: number;
  /** Size in PDF points. */
  width: number;
  height: number;
  /** Size of the page element in CSS pixels. */
  cssWidth: number;
  cssHeight: number;
  /** Top of the page element in the page column. */
  top: number;
  /** CSS pixels per PDF point as shown. */
  scale: number;
  /** Device pixels per PDF point of the canvas (below scale × pixel ratio for an oversized page). */
  renderScale: number;
  pixelWidth: number;
  pixelHeight: number;
}

export interface PageLayout {
  pages: PageBox[];
  /** Height of the page column, gaps included. */
  height: number;
}

/** Gap between pages, and above the first and below the last. */
export const pageGap = 12;

/** The most pixels one canvas may have; a larger page is drawn at a lower pixel ratio. */
export const maxCanvasPixels = 2 ** 25;
/** The longest side one canvas may have. */
export const maxCanvasSide = 16384;
/** Canvas memory the preview may hold at once, in bytes (four per pixel). */
export const canvasBudgetBytes = 2.5e8;
export const canvasBudgetPixels = Math.floor(canvasBudgetBytes / 4);

/** The pixel ratio actually used for a page: the device's, lowered so the canvas stays within limits. */
function limitedRatio(width: number, height: number, scale: number, ratio: number): number {
  const w = width * scale * ratio;
  const h = height * scale * ratio;
  const shrink = Math.min(1, Math.sqrt(maxCanvasPixels / (w * h)), maxCanvasSide / w, maxCanvasSide / h);
  return ratio * shrink;
}

export function layoutPages(sizes: PageSize[], zoom: Zoom, paneWidth: number, pixelRatio: number): PageLayout {
  let top = pageGap;
  const pages = sizes.map(({ width, height }, index): PageBox => {
    const scale = pageScale(zoom, paneWidth, width);
    const cssWidth = Math.floor(Math.floor(width * scale * pixelRatio) / pixelRatio);
    const cssHeight = Math.floor(Math.floor(height * scale * pixelRatio) / pixelRatio);
    const renderScale = scale * limitedRatio(width, height, scale, pixelRatio);
    const box: PageBox = {
      page: index + 1,
      width,
      height,
      cssWidth,
      cssHeight,
      top,
      scale: cssWidth / width,
      renderScale,
      pixelWidth: Math.floor(width * renderScale),
      pixelHeight: Math.floor(height * renderScale),
    };
    top += cssHeight + pageGap;
    return box;
  });
  return { pages, height: pages.length === 0 ? 0 : top };
}

/** Scroll top that keeps `fraction` of the scroll height, as the browser would clamp it. */
export function scrollTopFor(fraction: number, layout: PageLayout, viewHeight: number): number {
  const scrollHeight = Math.max(layout.height, viewHeight);
  return Math.min(fraction * scrollHeight, scrollHeight - viewHeight);
}

export interface DrawPlan {
  /** Pages to hold drawn, nearest to the view first. */
  pages: PageBox[];
  /** How many of them are in the view itself (they come first). */
  visible: number;
}

/**
 * Which pages to draw for a view of the column from `scrollTop`, `viewHeight` high: those in the
 * view and one view above and below, nearest first, as long as their canvases stay within
 * `budgetPixels` together (the nearest page is drawn whatever its size).
 */
export function planDrawing(
  layout: PageLayout,
  scrollTop: number,
  viewHeight: number,
  budgetPixels: number = canvasBudgetPixels,
): DrawPlan {
  const viewBottom = scrollTop + viewHeight;
  const distance = (box: PageBox) =>
    Math.max(0, box.top - viewBottom, scrollTop - (box.top + box.cssHeight));
  const near = layout.pages
    .filter((box) => distance(box) < viewHeight || (viewHeight === 0 && distance(box) === 0))
    .sort((a, b) => distance(a) - distance(b) || a.page - b.page);
  const pages: PageBox[] = [];
  let used = 0;
  for (const box of near) {
    const pixels = box.pixelWidth * box.pixelHeight;
    if (pages.length > 0 && used + pixels > budgetPixels) break;
    pages.push(box);
    used += pixels;
  }
  return { pages, visible: pages.filter((box) => distance(box) === 0).length };
}
