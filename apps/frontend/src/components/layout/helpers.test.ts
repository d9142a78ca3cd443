import { describe, expect, it } from "vitest";
import { result } from "../../test/fixtures";
import { badgeText } from "./CompileBadge";
import { fallbackEngines, menuEngines, shownEngine } from "./EnginePicker";
import { clampSidebarWidth, parseSidebarWidth } from "./sidebarWidth";

describe("sidebar width", () => {
  it.each([
    ["100", 160],
    ["999", 480],
    ["250.6", 251],
    ["240", 240],
    [null, 240],
    ["", 240],
    ["0", 240],
    ["-50", 240],
    ["wide", 240],
    ["Infinity", 240],
  ])("stored %j reads as %d", (stored, width) => {
    expect(parseSidebarWidth(stored)).toBe(width);
  });

  it("clamps every value into 160..480", () => {
    expect([-1000, 159.4, 300.5, 5000].map(clampSidebarWidth)).toEqual([160, 160, 301, 480]);
  });
});

describe("compile badge", () => {
  it.each([
    ["cancelled wins over timed out", result({ success: false, cancelled: true, timedOut: true }), "Cancelled"],
    ["timed out", result({ success: false, timedOut: true }), "Timed out"],
    ["plain success", result(), "OK"],
    ["success with warnings", result({ warnings: ["a", "b"] }), "OK · 2w"],
    ["one error", result({ success: false, errors: [{ file: null, line: null, message: "x" }] }), "1 error"],
    ["three errors", result({ success: false, errors: Array(3).fill({ file: null, line: 1, message: "x" }) }), "3 errors"],
    ["failure without parsed errors", result({ success: false, outputPdf: null }), "Failed (see log)"],
  ])("%s", (_, compileResult, text) => {
    expect(badgeText(compileResult)).toBe(text);
  });
});

describe("engine picker", () => {
  const detected = [
    { name: "pdfLaTeX", executable: "pdflatex", available: false, version: null },
    { name: "XeLaTeX", executable: "xelatex", available: true, version: "XeTeX 3.14" },
  ];

  it("shows an unknown selection under its own name, as available", () => {
    expect(shownEngine(detected, "tectonic")).toEqual({ name: "tectonic", executable: "tectonic", available: true, version: null });
    expect(shownEngine(detected, "pdflatex").name).toBe("pdfLaTeX");
  });

  it("lists the available engines, or all when none is", () => {
    expect(menuEngines(detected).map((e) => e.executable)).toEqual(["xelatex"]);
    const none = detected.map((e) => ({ ...e, available: false }));
    expect(menuEngines(none)).toHaveLength(2);
    expect(fallbackEngines.map((e) => [e.name, e.available])).toEqual([
      ["XeLaTeX", true],
      ["pdfLaTeX", true],
      ["LuaLaTeX", true],
    ]);
  });
});
