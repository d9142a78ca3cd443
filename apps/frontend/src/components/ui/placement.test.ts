import { describe, expect, it } from "vitest";
import { placeBeside, type Align, type Rect, type Side, type Size } from "./placement";

const window: Size = { width: 1280, height: 720 };
const at = (left: number, top: number, width = 40, height = 20): Rect => ({ left, top, width, height });

describe("placeBeside keeps the box inside the window", () => {
  it.each<[string, Rect, Size, Side, Align, { left: number; top: number; side: Side }]>([
    ["room on the side asked for", at(600, 300), { width: 100, height: 30 }, "bottom", "center", { left: 570, top: 326, side: "bottom" }],
    ["no room below: flipped above", at(600, 690), { width: 100, height: 30 }, "bottom", "center", { left: 570, top: 654, side: "top" }],
    ["no room to the left: flipped right", at(10, 300), { width: 200, height: 30 }, "left", "center", { left: 56, top: 295, side: "right" }],
    ["a bubble at the right edge slides left", at(1250, 300), { width: 300, height: 30 }, "bottom", "center", { left: 972, top: 326, side: "bottom" }],
    ["a bubble at the left edge slides right", at(0, 300), { width: 300, height: 30 }, "top", "center", { left: 8, top: 264, side: "top" }],
    ["end-aligned under a button near the left edge", at(100, 10, 60, 30), { width: 620, height: 470 }, "bottom", "end", { left: 8, top: 46, side: "bottom" }],
    ["end-aligned under a button with room", at(900, 10, 60, 30), { width: 620, height: 470 }, "bottom", "end", { left: 340, top: 46, side: "bottom" }],
    ["wider than the window: its start stays visible", at(600, 300), { width: 2000, height: 30 }, "bottom", "center", { left: 8, top: 326, side: "bottom" }],
    ["taller than both sides: kept on its side, slid up", at(600, 300), { width: 100, height: 500 }, "bottom", "center", { left: 570, top: 212, side: "bottom" }],
  ])("%s", (_, anchor, box, side, align, expected) => {
    const placed = placeBeside(anchor, box, window, { side, align });
    expect(placed).toEqual(expected);
    expect(placed.left).toBeGreaterThanOrEqual(8);
    expect(placed.top).toBeGreaterThanOrEqual(8);
    if (box.width <= window.width - 16) expect(placed.left + box.width).toBeLessThanOrEqual(window.width - 8);
    if (box.height <= window.height - 16) expect(placed.top + box.height).toBeLessThanOrEqual(window.height - 8);
  });
});
