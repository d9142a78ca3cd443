import { describe, expect, it } from "vitest";
import { buildTable, clampSize, cleanLabel, defaultTableSpec, escapeCell, tablePackages, type TableSpec } from "./tableBuilder";

const spec = (over: Partial<TableSpec>): TableSpec => ({ ...defaultTableSpec(), ...over });

describe("buildTable", () => {
  it("writes the default floating grid with a field for every empty place", () => {
    const row = "\t\t${} & ${} & ${} \\\\";
    expect(buildTable(defaultTableSpec()).split("\n")).toEqual([
      "\\begin{table}[htbp]",
      "\t\\centering",
      "\t\\caption{${}}",
      "\t\\label{tab:${}}",
      "\t\\begin{tabular}{|c|c|c|}",
      "\t\t\\hline",
      row,
      "\t\t\\hline",
      row,
      "\t\t\\hline",
      row,
      "\t\t\\hline",
      "\t\\end{tabular}",
      "\\end{table}",
    ]);
    expect(buildTable(defaultTableSpec()).match(/\$\{\}/g)).toHaveLength(11);
  });

  // Only the rule lines and the column specification, one row of two columns per body row.
  it.each<[string, Partial<TableSpec>, string[]]>([
    ["grid, one row", { rows: 1, borders: "all" }, ["{|c|c|c|}", "\\hline", "R", "\\hline"]],
    ["grid, no header", { rows: 3, header: false, borders: "all" }, ["{|c|c|c|}", "\\hline", "R", "\\hline", "R", "\\hline", "R", "\\hline"]],
    ["frame with header", { rows: 3, borders: "outer" }, ["{|ccc|}", "\\hline", "R", "\\hline", "R", "R", "\\hline"]],
    ["frame without header", { rows: 3, header: false, borders: "outer" }, ["{|ccc|}", "\\hline", "R", "R", "R", "\\hline"]],
    ["booktabs", { rows: 3, borders: "booktabs", align: "l" }, ["{lll}", "\\toprule", "R", "\\midrule", "R", "R", "\\bottomrule"]],
    ["booktabs without header", { rows: 2, header: false, borders: "booktabs" }, ["{ccc}", "\\toprule", "R", "R", "\\bottomrule"]],
    ["none", { rows: 3, borders: "none", align: "r" }, ["{rrr}", "R", "R", "R"]],
  ])("places the rules for %s", (_name, over, expected) => {
    const lines = buildTable(spec({ ...over, float: false }), false).split("\n");
    expect(lines.at(-1)).toBe("\\end{tabular}");
    const shape = lines.slice(0, -1).map((line, i) => {
      if (i === 0) return line.replace("\\begin{tabular}", "");
      expect(line.startsWith("\t") && !line.startsWith("\t\t")).toBe(true);
      return line.endsWith(" \\\\") ? "R" : line.trim();
    });
    expect(shape).toEqual(expected);
  });

  it("writes plain cells without fields: none style, no float", () => {
    expect(buildTable(spec({ rows: 2, cols: 2, borders: "none", float: false }), false)).toBe(
      "\\begin{tabular}{cc}\n\t &  \\\\\n\t &  \\\\\n\\end{tabular}",
    );
  });

  it("escapes, trims and bolds cell texts; empty header cells stay fields", () => {
    const text = buildTable(
      spec({ rows: 2, cols: 2, float: false, cells: [["Name", " "], ["50% & more", " a \\& b "]] }),
    );
    expect(text).toContain("\t\\textbf{Name} & ${} \\\\");
    expect(text).toContain("\t50\\% \\& more & a \\& b \\\\");
  });

  it("keeps the caption above the tabular and trims caption and label", () => {
    const text = buildTable(spec({ caption: "  Results ", label: " r1 ", rows: 1, cols: 1 }), false);
    expect(text.split("\n").slice(0, 5)).toEqual([
      "\\begin{table}[htbp]",
      "\t\\centering",
      "\t\\caption{Results}",
      "\t\\label{tab:r1}",
      "\t\\begin{tabular}{|c|}",
    ]);
  });

  it("reads cells beyond the stored ones as empty and ignores cells cut off by the size", () => {
    const text = buildTable(spec({ rows: 1, cols: 2, float: false, header: false, cells: [["a", "b", "c"], ["d"]] }), false);
    expect(text).toBe("\\begin{tabular}{|c|c|}\n\t\\hline\n\ta & b \\\\\n\t\\hline\n\\end{tabular}");
  });
});

describe("table inputs", () => {
  it.each([
    ["a&b", "a\\&b"],
    ["&&", "\\&\\&"],
    ["\\%", "\\%"],
    ["#1 %x", "\\#1 \\%x"],
    ["  x  ", "x"],
  ])("escapeCell(%j) = %j", (input, expected) => expect(escapeCell(input)).toBe(expected));

  it.each<[string | number, number, number]>([
    ["0", 40, 1],
    ["", 40, 1],
    ["abc", 40, 1],
    ["-3", 40, 1],
    ["99", 40, 40],
    ["25", 20, 20],
    ["2.7", 20, 2],
    [5, 20, 5],
  ])("clampSize(%j, %d) = %d", (entry, max, expected) => expect(clampSize(entry, max)).toBe(expected));

  it("drops white space, braces and backslashes from labels", () => {
    expect(cleanLabel("fig 1")).toBe("fig1");
    expect(cleanLabel("a{b}\\c\td")).toBe("abcd");
  });

  it("needs booktabs only for the booktabs style", () => {
    expect(tablePackages(spec({ borders: "booktabs" }))).toEqual(["booktabs"]);
    expect(tablePackages(spec({ borders: "all" }))).toEqual([]);
  });
});
