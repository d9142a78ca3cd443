// The LaTeX text of a quick table: a tabular, optionally inside a floating table.

export type TableAlign = "l" | "c" | "r";
export type TableBorders = "all" | "booktabs" | "outer" | "none";

export interface TableSpec {
  rows: number;
  cols: number;
  align: TableAlign;
  borders: TableBorders;
  header: boolean;
  float: boolean;
  caption: string;
  label: string;
  cells: string[][];
}

export const maxRows = 40;
export const maxCols = 20;

export function defaultTableSpec(): TableSpec {
  return { rows: 3, cols: 3, align: "c", borders: "all", header: true, float: true, caption: "", label: "", cells: [] };
}

/** A typed size: fractions are cut off, anything unreadable or below 1 becomes 1, and the top is capped. */
export function clampSize(entry: string | number, max: number): number {
  const value = Math.trunc(typeof entry === "number" ? entry : Number(entry.trim() === "" ? NaN : entry));
  if (!Number.isFinite(value) || value < 1) return 1;
  return Math.min(value, max);
}

/** A label is one word: white space, braces and backslashes would break `\label{}`. */
export function cleanLabel(text: string): string {
  return text.replace(/[\s{}\\]/g, "");
}

/** A cell's text, trimmed, with the characters that mean something in a tabular escaped. */
export function escapeCell(text: string): string {
  return text.trim().replace(/(?<!\\)([&%#])/g, "\\$1");
}

export function tablePackages(spec: TableSpec): string[] {
  return spec.borders === "booktabs" ? ["booktabs"] : [];
}

const readsAsField = (text: string) => text.includes("${") || text.includes("#{");

/**
 * Whether a text that goes into the table (a cell within its size, or the caption of a floating
 * table) would be read as a field by the template syntax.
 */
export function typedTextLooksLikeFields(spec: TableSpec): boolean {
  if (spec.float && readsAsField(spec.caption)) return true;
  return spec.cells.slice(0, spec.rows).some((row) => row.slice(0, spec.cols).some(readsAsField));
}

function columnSpec({ align, cols, borders }: TableSpec): string {
  const letters = Array<string>(cols).fill(align);
  if (borders === "all") return `|${letters.join("|")}|`;
  if (borders === "outer") return `|${letters.join("")}|`;
  return letters.join("");
}

function rules(borders: TableBorders): { top: string; mid: string; bottom: string } | null {
  if (borders === "none") return null;
  if (borders === "booktabs") return { top: "\\toprule", mid: "\\midrule", bottom: "\\bottomrule" };
  return { top: "\\hline", mid: "\\hline", bottom: "\\hline" };
}

/** The table's LaTeX; with `fields`, every empty place becomes an empty template field. */
export function buildTable(spec: TableSpec, fields = true): string {
  const empty = fields ? "${}" : "";
  const indent = spec.float ? "\t\t" : "\t";
  const rule = rules(spec.borders);
  const lines = [`\\begin{tabular}{${columnSpec(spec)}}`];
  if (rule) lines.push(indent + rule.top);
  for (let r = 0; r < spec.rows; r++) {
    const cells: string[] = [];
    for (let c = 0; c < spec.cols; c++) {
      const text = escapeCell(spec.cells[r]?.[c] ?? "");
      if (text === "") cells.push(empty);
      else cells.push(spec.header && r === 0 ? `\\textbf{${text}}` : text);
    }
    lines.push(`${indent}${cells.join(" & ")} \\\\`);
    const last = r === spec.rows - 1;
    if (r === 0 && spec.header && spec.rows > 1 && rule) lines.push(indent + rule.mid);
    else if (spec.borders === "all" && !last) lines.push(indent + "\\hline");
  }
  if (rule) lines.push(indent + rule.bottom);
  lines.push(`${spec.float ? "\t" : ""}\\end{tabular}`);
  if (!spec.float) return lines.join("\n");

  const caption = spec.caption.trim() || empty;
  const label = spec.label.trim() || empty;
  return [
    "\\begin{table}[htbp]",
    "\t\\centering",
    `\t\\caption{${caption}}`,
    `\t\\label{tab:${label}}`,
    ...lines.map((line) => (line.startsWith("\\") ? "\t" + line : line)),
    "\\end{table}",
  ].join("\n");
}
