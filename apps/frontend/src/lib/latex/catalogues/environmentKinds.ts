// What kind of content an environment holds, by exact (case-sensitive) name.
import { latexEnvironments } from "./environments";

/** Nothing inside these is analysed until their own \end. */
export const verbatimEnvironments: ReadonlySet<string> = new Set([
  "verbatim",
  "verbatim*",
  "lstlisting",
  "minted",
  "comment",
  "Verbatim",
]);

// subequations stays out: its body is text that holds equation environments.
export const mathEnvironments: ReadonlySet<string> = new Set([
  ...latexEnvironments
    .filter((spec) => spec.category === "math-display" || spec.category === "math-inner")
    .map((spec) => spec.name),
  "displaymath",
  "math",
  "eqnarray",
  "eqnarray*",
  "flalign",
  "flalign*",
  "alignat",
  "alignat*",
  "gathered",
  "alignedat",
  "Bmatrix",
  "Vmatrix",
  "smallmatrix",
]);

export const listEnvironments: ReadonlySet<string> = new Set([
  "itemize",
  "enumerate",
  "description",
  "list",
  "compactitem",
  "compactenum",
]);

// array is here and among the math environments: inside it the cursor is in both.
export const tabularEnvironments: ReadonlySet<string> = new Set([
  "tabular",
  "tabular*",
  "tabularx",
  "longtable",
  "array",
  "tabu",
]);
