import { describe, expect, it } from "vitest";
import { overscanRows, rowWindow } from "./rowWindow";

describe("rows drawn of a long list", () => {
  const k = overscanRows;
  it.each([
    // name, count, row height, scroll top, view height → start, end
    ["empty list", 0, 20, 0, 200, 0, 0],
    ["short list: every row", 5, 20, 0, 200, 0, 5],
    ["at the top: the view and the rows below it", 10000, 20, 0, 200, 0, 10 + k],
    ["in the middle: the view and rows either side", 10000, 20, 20000, 200, 1000 - k, 1010 + k],
    ["at the end: the last rows", 10000, 20, 10000 * 20 - 200, 200, 9990 - k, 10000],
    ["scrolled past the estimated end: the last rows", 100, 20, 99999, 200, 90 - k, 100],
    ["a view not laid out yet draws a first screenful", 10000, 20, 0, 0, 0, 40 + k],
    ["a row height of 0 counts as 1", 10000, 0, 0, 10, 0, 10 + k],
  ])("%s", (_, count, rowHeight, scrollTop, viewHeight, start, end) => {
    const w = rowWindow(count, rowHeight, scrollTop, viewHeight);
    expect([w.start, w.end]).toEqual([start, end]);
    const height = Math.max(1, rowHeight);
    // The padding stands in for exactly the rows not drawn, so the list keeps its full height.
    expect(w.padTop).toBe(start * height);
    expect(w.padBottom).toBe((count - end) * height);
  });
});
