import { describe, expect, it } from "vitest";
import { result } from "../../test/fixtures";
import type { Diagnostic, Severity } from "../../lib/types";
import { buildStatus, chipText, chipTitle, countBySeverity, emptyProblemsText, locationText } from "./problems";

const d = (severity: Severity): Diagnostic => ({ severity, file: null, line: null, message: "m", context: null });

describe("problem counts", () => {
  it("counts each severity over all diagnostics", () => {
    expect(countBySeverity([d("error"), d("info"), d("error"), d("warning")])).toEqual({ error: 2, warning: 1, info: 1 });
    expect(countBySeverity([])).toEqual({ error: 0, warning: 0, info: 0 });
  });
});

describe("filter chip text", () => {
  it.each([
    ["error", 1, "1 Error"],
    ["error", 3, "3 Errors"],
    ["error", 0, "0 Errors"],
    ["warning", 1, "1 Warning"],
    ["warning", 1001, "1001 Warnings"],
    ["info", 1, "1 Info"],
    ["info", 2, "2 Info"],
  ] as const)("%s × %d → %s", (severity, count, expected) => {
    expect(chipText(severity, count)).toBe(expected);
  });
});

describe("build status", () => {
  it.each([
    ["errors, ended on its own", { durationMs: 1234 }, 1, { stopped: true, text: "1.2 s" }],
    ["cancelled with errors", { cancelled: true, durationMs: 3249 }, 2, { stopped: false, text: "Cancelled · 3.2 s" }],
    ["timed out", { timedOut: true, durationMs: 120000 }, 1, { stopped: false, text: "Timed out · 120.0 s" }],
    ["cancelled wins over timed out", { cancelled: true, timedOut: true, durationMs: 50 }, 0, { stopped: false, text: "Cancelled · 0.1 s" }],
    ["no errors", { success: true, durationMs: 0 }, 0, { stopped: false, text: "0.0 s" }],
    ["a half tenth rounds up", { success: true, durationMs: 2050 }, 0, { stopped: false, text: "2.1 s" }],
  ])("%s", (_, overrides, errors, expected) => {
    const counts = { error: errors, warning: 0, info: 0 };
    expect(buildStatus(result(overrides), counts)).toEqual(expected);
  });
});

describe("problem location", () => {
  it.each([
    ["/home/ana/Thesis/chapters/intro.tex", 12, "intro.tex:12"],
    ["C:\\Users\\ana\\Thesis\\main.tex", 3, "main.tex:3"],
    ["C:\\Users\\ana/mixed\\sep/refs.bib", null, "refs.bib"],
    [null, 7, "line 7"],
    [null, null, ""],
  ])("%s line %s → %j", (file, line, expected) => {
    expect(locationText({ file, line })).toBe(expected);
  });
});

describe("filter chip titles", () => {
  it.each<[Severity, boolean, string]>([
    ["warning", false, "Hide warnings · The PDF was produced; can be ignored"],
    ["error", true, "Show errors · Stops the build: the PDF is not updated until it is fixed"],
    ["info", false, "Hide info · Layout only (overfull/underfull boxes); can be ignored"],
  ])("%s hidden=%s", (severity, hidden, expected) => {
    expect(chipTitle(severity, hidden)).toBe(expected);
  });
});

describe("text instead of problem rows", () => {
  it.each([
    ["success without diagnostics", { success: true }, 0, "No problems."],
    ["failure without diagnostics", { success: false }, 0, "No problems recognised in the log. See the Log tab."],
    ["every diagnostic hidden", { success: false, diagnostics: [d("error")] }, 0, "All problems are filtered out."],
    ["rows to show", { success: false, diagnostics: [d("error")] }, 1, null],
  ])("%s", (_, overrides, shown, expected) => {
    expect(emptyProblemsText(result(overrides), shown)).toBe(expected);
  });
});
