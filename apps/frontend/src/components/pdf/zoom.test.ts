import { describe, expect, it } from "vitest";
import { pdfFailureText } from "./failureText";
import { pageScale, stepZoom, zoomLabel, type Zoom } from "./zoom";

describe("zoom steps", () => {
  it.each<[Zoom, -1 | 1, number]>([
    ["fit", 1, 1.25],
    ["fit", -1, 0.75],
    [1, -1, 0.75],
    [1, 1, 1.25],
    [3, 1, 3],
    [0.5, -1, 0.5],
    [0.5, 1, 0.75],
    [2, -1, 1.5],
    // A value between steps moves from the next step up.
    [1.1, 1, 1.5],
    [1.1, -1, 1],
    // Rounding noise still counts as the step itself.
    [1.2499999, 1, 1.5],
    // Beyond the last step: treated as the step 1.
    [5, 1, 1.25],
  ])("%s %i → %s", (from, direction, expected) => {
    expect(stepZoom(from, direction)).toBe(expected);
  });

  it("labels the zoom as Fit or a rounded percentage", () => {
    expect(["fit", 1.25, 0.75, 3, 1 / 3].map((z) => zoomLabel(z as Zoom))).toEqual(["Fit", "125%", "75%", "300%", "33%"]);
  });
});

describe("page scale", () => {
  it.each<[Zoom, number, number, number]>([
    ["fit", 636, 612, 1],
    ["fit", 324, 600, 0.5],
    // Each page of a mixed document fits by its own width.
    ["fit", 624, 300, 2],
    // A pane narrower than the margins still draws something.
    ["fit", 20, 612, 0.1],
    ["fit", 30, 612, 0.1],
    [1.5, 100, 612, 1.5],
  ])("zoom %s in a pane %i px wide, page %i pt → %s", (zoom, pane, width, expected) => {
    expect(pageScale(zoom, pane, width)).toBeCloseTo(expected, 10);
  });
});

describe("failure text", () => {
  const named = (name: string, message: string) => Object.assign(new Error(message), { name });
  it.each<[unknown, string]>([
    [named("InvalidPDFException", "Invalid PDF structure."), "The file is not a valid PDF (InvalidPDFException: Invalid PDF structure.)."],
    [{ name: "UnknownErrorException", message: "invalid pdf header" }, "The file is not a valid PDF (UnknownErrorException: invalid pdf header)."],
    [named("TypeError", "x is undefined"), "TypeError: x is undefined"],
    // A refused read is the native message, unchanged.
    ["'/p/main.pdf' is not a valid PDF (missing %PDF header)", "'/p/main.pdf' is not a valid PDF (missing %PDF header)"],
    ["PDF is too large to preview (256 MB)", "PDF is too large to preview (256 MB)"],
    ["Broken: InvalidPdf", "The file is not a valid PDF (Broken: InvalidPdf)."],
  ])("%s", (failure, expected) => {
    expect(pdfFailureText(failure)).toBe(expected);
  });
});
