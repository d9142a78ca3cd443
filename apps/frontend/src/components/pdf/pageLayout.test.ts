import { describe, expect, it } from "vitest";
import {
  canvasBudgetPixels,
  layoutPages,
  maxCanvasPixels,
  maxCanvasSide,
  planDrawing,
  scrollTopFor,
  type PageSize,
} from "./pageLayout";

const a4: PageSize = { width: 595.28, height: 841.89 };
const letter: PageSize = { width: 612, height: 792 };

describe("page layout", () => {
  it("fits each page of a mixed document to the pane by its own width, 12 px apart", () => {
    const layout = layoutPages([letter, { width: 306, height: 396 }, letter], "fit", 636, 1);
    expect(layout.pages.map((p) => [p.cssWidth, p.cssHeight, p.top, p.scale])).toEqual([
      [612, 792, 12, 1],
      [612, 792, 816, 2],
      [612, 792, 1620, 1],
    ]);
    expect(layout.height).toBe(12 + 3 * (792 + 12));
  });

  it("rounds the canvas down to whole device pixels and the CSS size down from it", () => {
    const [page] = layoutPages([a4], 1.25, 800, 1.5).pages;
    // 595.28 × 1.25 × 1.5 = 1116.15 device pixels → 1116; 1116 / 1.5 = 744 CSS pixels.
    expect([page.pixelWidth, page.pixelHeight]).toEqual([1116, 1578]);
    expect([page.cssWidth, page.cssHeight]).toEqual([744, 1052]);
    expect(page.scale).toBeCloseTo(744 / 595.28, 12);
    expect(page.renderScale).toBeCloseTo(1.875, 12);
  });

  it("draws an oversized page at a lower pixel ratio but keeps its CSS size", () => {
    const poster: PageSize = { width: 2384, height: 3370 }; // A0
    const [page] = layoutPages([poster], 3, 800, 2).pages;
    expect(page.cssWidth).toBe(Math.floor(Math.floor(2384 * 6) / 2));
    expect(page.pixelWidth * page.pixelHeight).toBeLessThanOrEqual(maxCanvasPixels);
    expect(Math.max(page.pixelWidth, page.pixelHeight)).toBeLessThanOrEqual(maxCanvasSide);
    expect(page.pixelWidth).toBeGreaterThan(0.9 * Math.sqrt(maxCanvasPixels * (2384 / 3370)));
    const banner: PageSize = { width: 14400, height: 100 };
    const [long] = layoutPages([banner], 3, 800, 1).pages;
    expect(long.pixelWidth).toBeLessThanOrEqual(maxCanvasSide);
    expect(long.cssWidth).toBe(43200);
  });

  it("keeps the scroll fraction, clamped to the end of the new column", () => {
    const layout = layoutPages([letter, letter], 1, 700, 1); // 1620 high
    expect(scrollTopFor(0.5, layout, 500)).toBe(810);
    expect(scrollTopFor(0.9, layout, 500)).toBe(1120);
    expect(scrollTopFor(0.3, layoutPages([letter], 0.5, 700, 1), 1000)).toBe(0);
  });
});

describe("which pages to draw", () => {
  // 100 Letter pages at 100 %: each 792 px high, a page every 804 px.
  const layout = layoutPages(Array.from({ length: 100 }, () => letter), 1, 700, 1);
  const pagesOf = (plan: ReturnType<typeof planDrawing>) => plan.pages.map((p) => p.page);

  it.each<[string, number, number, number[], number]>([
    ["the top: the first page and the next screen", 0, 900, [1, 2, 3], 2],
    ["pages 50 and 51 in view, then the nearer of 49 and 52", 50 * 804 - 400, 800, [50, 51, 49, 52], 2],
    ["the end of the document", layout.height - 900, 900, [99, 100, 98], 2],
  ])("%s", (_, scrollTop, viewHeight, expected, visible) => {
    const plan = planDrawing(layout, scrollTop, viewHeight);
    expect(pagesOf(plan)).toEqual(expected);
    expect(plan.visible).toBe(visible);
  });

  it("drops the farthest pages when the canvas memory would run over", () => {
    const page = layout.pages[0].pixelWidth * layout.pages[0].pixelHeight;
    // Page 50 fills the view; 49 is 104 px above it, 51 is 112 px below.
    expect(pagesOf(planDrawing(layout, 39500, 600))).toEqual([50, 49, 51]);
    expect(pagesOf(planDrawing(layout, 39500, 600, page * 2.5))).toEqual([50, 49]);
  });

  it("always draws the nearest page, however large", () => {
    expect(pagesOf(planDrawing(layout, 0, 900, 10))).toEqual([1]);
  });

  it("stays within the budget at 300 % on a long document", () => {
    const big = layoutPages(Array.from({ length: 200 }, () => a4), 3, 800, 2);
    for (const scrollTop of [0, big.height / 3, big.height - 4000]) {
      const plan = planDrawing(big, scrollTop, 4000);
      const pixels = plan.pages.reduce((sum, p) => sum + p.pixelWidth * p.pixelHeight, 0);
      expect(pixels).toBeLessThanOrEqual(canvasBudgetPixels);
      expect(plan.visible).toBeGreaterThan(0);
    }
  });
});
