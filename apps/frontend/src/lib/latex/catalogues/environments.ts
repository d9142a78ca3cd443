// Environments offered by completion, in the order they are listed.
import type { EnvironmentCategory, EnvironmentSpec } from "./types";

type Extra = Pick<EnvironmentSpec, "package" | "args" | "body">;

function env(name: string, category: EnvironmentCategory, detail: string, extra: Extra = {}): EnvironmentSpec {
  return { name, category, detail, ...extra };
}

const ams = { package: "amsmath" } as const;
const alignBody = "\t${} &= ${} \\\\";
const floatArgs = "[${htbp}]";

function figureBody(width: string): string {
  return [
    "\t\\centering",
    `\t\\includegraphics[width=${width}]{\${file}}`,
    "\t\\caption{${caption}}",
    "\t\\label{fig:${label}}",
  ].join("\n");
}

const tableBody = [
  "\t\\centering",
  "\t\\caption{${caption}}",
  "\t\\label{tab:${label}}",
  "\t\\begin{tabular}{${cols}}",
  "\t\t${}",
  "\t\\end{tabular}",
].join("\n");

export const latexEnvironments: readonly EnvironmentSpec[] = [
  env("equation", "math-display", "Numbered equation"),
  env("equation*", "math-display", "Unnumbered equation", ams),
  env("align", "math-display", "Aligned equations (numbered)", { ...ams, body: alignBody }),
  env("align*", "math-display", "Aligned equations", { ...ams, body: alignBody }),
  env("gather", "math-display", "Centred equations (numbered)", ams),
  env("gather*", "math-display", "Centred equations", ams),
  env("multline", "math-display", "One long equation over several lines", ams),
  env("multline*", "math-display", "Long equation, unnumbered", ams),
  env("cases", "math-inner", "Piecewise definition", { ...ams, body: "\t${} & ${} \\\\" }),
  env("split", "math-inner", "Split one equation over lines", ams),
  env("aligned", "math-inner", "Aligned block inside math", ams),
  env("matrix", "math-inner", "Matrix without delimiters", ams),
  env("pmatrix", "math-inner", "Matrix in ( )", ams),
  env("bmatrix", "math-inner", "Matrix in [ ]", ams),
  env("vmatrix", "math-inner", "Determinant | |", ams),
  env("array", "math-inner", "Array with column spec", { args: "{${cols}}" }),
  env("itemize", "list", "Bulleted list", { body: "\t\\item ${}" }),
  env("enumerate", "list", "Numbered list", { body: "\t\\item ${}" }),
  env("description", "list", "Description list", { body: "\t\\item[${term}] ${}" }),
  env("document", "text", "Document body"),
  env("abstract", "text", "Abstract"),
  env("quote", "text", "Short quotation"),
  env("quotation", "text", "Long quotation"),
  env("center", "text", "Centred block"),
  env("flushleft", "text", "Left-aligned block"),
  env("flushright", "text", "Right-aligned block"),
  env("minipage", "text", "Box with its own width", { args: "{${0.45\\textwidth}}" }),
  env("verbatim", "verbatim", "Verbatim text"),
  env("tabular", "tabular", "Table body", { args: "{${cols}}", body: "\t${}" }),
  env("tabular*", "tabular", "Table body with fixed width", { args: "{${\\textwidth}}{${cols}}", body: "\t${}" }),
  env("tabularx", "tabular", "Table with stretchable X columns", {
    package: "tabularx",
    args: "{${\\textwidth}}{${cols}}",
    body: "\t${}",
  }),
  env("figure", "float", "Floating figure", { args: floatArgs, body: figureBody("0.8\\textwidth") }),
  env("figure*", "float", "Figure spanning both columns", { args: floatArgs, body: figureBody("\\textwidth") }),
  env("table", "float", "Floating table", { args: floatArgs, body: tableBody }),
  env("table*", "float", "Table spanning both columns", { args: floatArgs, body: tableBody }),
];
