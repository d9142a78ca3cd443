import { describe, expect, it, vi } from "vitest";
import { preloadMathFonts } from "./mathFonts";

describe("preloadMathFonts", () => {
  it("asks for KaTeX's common faces once per page, later, and survives a face that fails", async () => {
    vi.useFakeTimers();
    try {
      const load = vi.fn((face: string) => (face.includes("Size4") ? Promise.reject(new Error("no such file")) : Promise.resolve([])));
      const fonts = { load } as unknown as FontFaceSet;
      preloadMathFonts(fonts, 500);
      preloadMathFonts(fonts, 500);
      expect(load).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(500);
      const faces = load.mock.calls.map(([face]) => face);
      expect(new Set(faces).size).toBe(faces.length);
      expect(faces).toEqual(expect.arrayContaining(["normal 16px KaTeX_Main", "italic 16px KaTeX_Math", "normal 16px KaTeX_Size4"]));
    } finally {
      vi.useRealTimers();
    }
  });
});
