import { describe, expect, it } from "vitest";
import { planMarks, pointOnPage, viewCentre, type PlacedPage } from "./syncGeometry";

const page = (over: Partial<PlacedPage> = {}): PlacedPage => ({
  page: 1,
  scale: 2,
  left: 12,
  top: 12,
  width: 1224,
  height: 1584,
  ...over,
});

describe("forward-search marks", () => {
  it.each([
    ["a word", { h: 100, v: 200, width: 50, height: 10 }, { left: 197, top: 378, width: 106, height: 25 }],
    // No width from the tool: a band from 8 % to 92 % of the page at the box's height.
    ["a box without width", { h: 100, v: 200, width: 1, height: 10 }, { left: 1224 * 0.08 - 3, top: 378, width: 1224 * 0.84 + 6, height: 25 }],
    // No height: drawn 6 points high.
    ["a box without height", { h: 100, v: 200, width: 50, height: 0 }, { left: 197, top: 386, width: 106, height: 17 }],
  ])("%s", (_, box, mark) => {
    const plan = planMarks([{ page: 1, ...box }], page(), 600);
    expect(plan.marks).toHaveLength(1);
    for (const key of ["left", "top", "width", "height"] as const) expect(plan.marks[0][key]).toBeCloseTo(mark[key], 9);
  });

  it("marks every box and centres the topmost one in the view", () => {
    const boxes = [
      { page: 3, h: 72, v: 300, width: 200, height: 10 },
      { page: 3, h: 90, v: 120, width: 200, height: 10 },
    ];
    const plan = planMarks(boxes, page({ top: 3000, left: 30 }), 800);
    expect(plan.marks).toHaveLength(2);
    // Topmost mark: 120 × 2 − 20 = 220 below the page's top, put 400 px down the view.
    expect(plan.scrollTop).toBe(3000 + 220 - 400);
    expect(plan.scrollLeft).toBe(30 + 144 - 40);
    expect(planMarks([{ page: 1, h: 5, v: 10, width: 10, height: 5 }], page(), 800).scrollLeft).toBe(0);
  });
});

describe("points on pages", () => {
  it("turns a click into PDF points from the page's top-left corner", () => {
    expect(pointOnPage(page(), 12, 12)).toEqual({ page: 1, x: 0, y: 0 });
    expect(pointOnPage(page(), 112, 212)).toEqual({ page: 1, x: 50, y: 100 });
  });

  const pages = [1, 2, 3].map((n) => page({ page: n, top: 12 + (n - 1) * 1596, scale: 2 }));
  const view = { scrollLeft: 0, width: 1248, height: 800 };

  it.each([
    ["page 1 in the middle", 0, { page: 1, x: 306, y: (400 - 12) / 2 }],
    // The middle falls in the gap between pages 2 and 3: page 3 at its top.
    ["the gap between pages 2 and 3", 12 + 2 * 1596 - 6 - 400, { page: 3, x: 306, y: 0 }],
    // Below the last page: the last page at its bottom.
    ["below the last page", 10000, { page: 3, x: 306, y: 792 }],
  ])("the centre of the view on %s", (_, scrollTop, expected) => {
    expect(viewCentre(pages, { ...view, scrollTop })).toEqual(expected);
  });

  it("has no centre without pages", () => {
    expect(viewCentre([], { ...view, scrollTop: 0 })).toBeNull();
  });
});
