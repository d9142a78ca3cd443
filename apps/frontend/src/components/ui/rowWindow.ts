// Which rows of a long list to draw: those in the scrolled view and a few either side, with the
// rows above and below stood in for by padding of their estimated height. A list of ten thousand
// rows then costs the page what a list of forty does, in layout, in memory and on every key.
// Rows may differ in height: the estimate is the average of the rows drawn, so the padding tracks
// the real list closely and the last row is always reachable.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";

export interface RowWindow {
  /** First row drawn. */
  start: number;
  /** One past the last row drawn. */
  end: number;
  /** Height standing in for the rows before `start`. */
  padTop: number;
  /** Height standing in for the rows from `end` on. */
  padBottom: number;
}

/** Rows drawn beyond each edge of the view, so a short scroll shows drawn rows at once. */
export const overscanRows = 8;
/** The view's height while it is not known yet (before layout, or where there is none). */
const unknownViewHeight = 800;

/** The rows to draw for a view `viewHeight` high scrolled to `scrollTop`, rows being about `rowHeight` high. */
export function rowWindow(count: number, rowHeight: number, scrollTop: number, viewHeight: number): RowWindow {
  const height = Math.max(1, rowHeight);
  const view = viewHeight > 0 ? viewHeight : unknownViewHeight;
  // A view scrolled past the estimated end (the estimate grew, or rows went) shows the last rows.
  const top = Math.max(0, Math.min(scrollTop, count * height - view));
  const start = Math.min(count, Math.max(0, Math.floor(top / height) - overscanRows));
  const end = Math.min(count, Math.max(start, Math.ceil((top + view) / height) + overscanRows));
  return { start, end, padTop: start * height, padBottom: (count - end) * height };
}

/**
 * Follows a scrolling element and answers the rows of a `count`-row list to draw in it. Attach
 * `viewRef` to the element that scrolls and `rowsRef` to the element that holds the drawn rows
 * (with `padTop` and `padBottom` as its padding); `estimate` is a row's height before any is drawn.
 */
export function useRowWindow(count: number, estimate: number) {
  const [viewEl, setViewEl] = useState<HTMLElement | null>(null);
  const [rowsEl, setRowsEl] = useState<HTMLElement | null>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  const [rowHeight, setRowHeight] = useState(estimate);

  useEffect(() => {
    if (viewEl === null) return;
    const update = () =>
      setView((v) =>
        v.top === viewEl.scrollTop && v.height === viewEl.clientHeight
          ? v
          : { top: viewEl.scrollTop, height: viewEl.clientHeight },
      );
    update();
    viewEl.addEventListener("scroll", update, { passive: true });
    const resizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(update);
    resizes?.observe(viewEl);
    return () => {
      viewEl.removeEventListener("scroll", update);
      resizes?.disconnect();
    };
  }, [viewEl]);

  const rows = rowWindow(count, rowHeight, view.top, view.height);

  // The first rows drawn of each list give the estimate their average height. Measured once per
  // list length, not on every scroll: rows of other heights further down must not set the list
  // drawing itself over and over.
  const measuredFor = useRef<number | null>(null);
  useLayoutEffect(() => {
    const drawn = rows.end - rows.start;
    if (rowsEl === null || drawn === 0 || measuredFor.current === count) return;
    const rowsHeight = rowsEl.getBoundingClientRect().height - rows.padTop - rows.padBottom;
    if (rowsHeight <= 0) return;
    measuredFor.current = count;
    const average = rowsHeight / drawn;
    if (Math.abs(average - rowHeight) >= 0.5) setRowHeight(average);
  });

  const viewRef = useCallback((el: HTMLElement | null) => setViewEl(el), []);
  const rowsRef = useCallback((el: HTMLElement | null) => setRowsEl(el), []);
  return { ...rows, viewRef, rowsRef };
}
