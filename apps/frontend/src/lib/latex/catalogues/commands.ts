// Commands offered by completion, in the order they are listed.
import type { CommandSpec } from "./types";

type Extra = Omit<CommandSpec, "name" | "template" | "detail">;

function cmd(name: string, template: string, detail: string, extra: Extra = {}): CommandSpec {
  return { name, template, detail, ...extra };
}

const body = { where: "body" } as const;
const preamble = { where: "preamble" } as const;
const any = { mode: "any" } as const;
const math = { mode: "math" } as const;
const tabular = { requires: "tabular" } as const;

/** Name of a math symbol whose template is its name. */
function mathSymbol(name: string, detail: string, boost?: number): CommandSpec {
  return cmd(name, name, detail, boost === undefined ? math : { ...math, boost });
}

const greek: [string, string][] = [
  ["alpha", "α"], ["beta", "β"], ["gamma", "γ"], ["delta", "δ"], ["epsilon", "ε"], ["varepsilon", "ε"],
  ["theta", "θ"], ["lambda", "λ"], ["mu", "μ"], ["pi", "π"], ["rho", "ρ"], ["sigma", "σ"], ["tau", "τ"],
  ["phi", "φ"], ["varphi", "φ"], ["chi", "χ"], ["psi", "ψ"], ["omega", "ω"], ["Gamma", "Γ"],
  ["Delta", "Δ"], ["Theta", "Θ"], ["Lambda", "Λ"], ["Pi", "Π"], ["Sigma", "Σ"], ["Phi", "Φ"],
  ["Psi", "Ψ"], ["Omega", "Ω"],
];

export const latexCommands: readonly CommandSpec[] = [
  cmd("documentclass", "documentclass{${}}", "Document class", { ...preamble, boost: 3 }),
  cmd("usepackage", "usepackage{${}}", "Load a package", { ...preamble, boost: 3 }),
  cmd("newcommand", "newcommand{\\${name}}{${definition}}", "Define a new command", any),
  cmd("renewcommand", "renewcommand{\\${name}}{${definition}}", "Redefine a command", any),
  cmd("title", "title{${}}", "Document title", { boost: 1 }),
  cmd("author", "author{${}}", "Document author", { boost: 1 }),
  cmd("date", "date{${}}", "Document date"),
  cmd("maketitle", "maketitle", "Typeset the title block", { ...body, boost: 1 }),
  cmd("tableofcontents", "tableofcontents", "Table of contents", body),
  cmd("begin", "begin{${}}", "Start an environment", { ...any, boost: 5 }),
  cmd("end", "end{${}}", "End an environment", { ...any, boost: 4 }),
  cmd("part", "part{${}}", "Part heading", body),
  cmd("chapter", "chapter{${}}", "Chapter heading (book/report)", { ...body, boost: 1 }),
  cmd("section", "section{${}}", "Section heading", { ...body, boost: 3 }),
  cmd("subsection", "subsection{${}}", "Subsection heading", { ...body, boost: 2 }),
  cmd("subsubsection", "subsubsection{${}}", "Subsubsection heading", { ...body, boost: 1 }),
  cmd("paragraph", "paragraph{${}}", "Paragraph heading", body),
  cmd("label", "label{${}}", "Label for cross-references", { ...any, boost: 2 }),
  cmd("ref", "ref{${}}", "Reference a label", { ...any, boost: 2 }),
  cmd("eqref", "eqref{${}}", "Reference an equation (with parentheses)", { ...any, package: "amsmath" }),
  cmd("pageref", "pageref{${}}", "Page of a label", any),
  cmd("cite", "cite{${}}", "Cite a bibliography entry", { boost: 1 }),
  cmd("footnote", "footnote{${}}", "Footnote", { boost: 1 }),
  cmd("url", "url{${}}", "Typeset a URL", { package: "hyperref" }),
  cmd("href", "href{${url}}{${text}}", "Hyperlink", { package: "hyperref" }),
  cmd("textbf", "textbf{${}}", "Bold text", { boost: 2 }),
  cmd("textit", "textit{${}}", "Italic text", { boost: 2 }),
  cmd("emph", "emph{${}}", "Emphasised text", { boost: 2 }),
  cmd("underline", "underline{${}}", "Underlined text"),
  cmd("texttt", "texttt{${}}", "Monospace text"),
  cmd("textsc", "textsc{${}}", "Small capitals"),
  cmd("textenglish", "textenglish{${}}", "English text inside Arabic", { package: "polyglossia" }),
  cmd("textarabic", "textarabic{${}}", "Arabic text inside English", { package: "polyglossia" }),
  cmd("includegraphics", "includegraphics[width=0.8\\textwidth]{${}}", "Insert an image", {
    package: "graphicx",
    boost: 1,
  }),
  cmd("caption", "caption{${}}", "Float caption"),
  cmd("centering", "centering", "Centre the current block"),
  cmd("noindent", "noindent", "No paragraph indent"),
  cmd("newpage", "newpage", "Start a new page", body),
  cmd("clearpage", "clearpage", "Flush floats and start a new page", body),
  cmd("vspace", "vspace{${}}", "Vertical space"),
  cmd("hspace", "hspace{${}}", "Horizontal space"),
  cmd("input", "input{${}}", "Insert another .tex file", any),
  cmd("include", "include{${}}", "Include a chapter file", body),
  cmd("bibliography", "bibliography{${}}", "BibTeX database", body),
  cmd("bibliographystyle", "bibliographystyle{${plain}}", "BibTeX style"),
  cmd("setmainfont", "setmainfont{${}}", "Main document font", { ...preamble, package: "fontspec" }),
  cmd("newfontfamily", "newfontfamily\\${arabicfont}[Script=Arabic]{${Amiri}}", "Declare a font family", {
    ...preamble,
    package: "fontspec",
  }),
  cmd("setdefaultlanguage", "setdefaultlanguage{${arabic}}", "Main document language", {
    ...preamble,
    package: "polyglossia",
  }),
  cmd("setotherlanguage", "setotherlanguage{${english}}", "Secondary language", {
    ...preamble,
    package: "polyglossia",
  }),
  cmd("item", "item ", "List item", { requires: "list", boost: 10 }),
  cmd("hline", "hline", "Horizontal rule", { ...tabular, boost: 8 }),
  cmd("cline", "cline{${1-2}}", "Partial horizontal rule", tabular),
  cmd("multicolumn", "multicolumn{${2}}{${c}}{${}}", "Cell spanning columns", { ...tabular, boost: 4 }),
  cmd("toprule", "toprule", "Top rule", { ...tabular, package: "booktabs", boost: 5 }),
  cmd("midrule", "midrule", "Middle rule", { ...tabular, package: "booktabs", boost: 5 }),
  cmd("bottomrule", "bottomrule", "Bottom rule", { ...tabular, package: "booktabs", boost: 5 }),
  cmd("frac", "frac{${num}}{${den}}", "Fraction", { ...math, boost: 4 }),
  cmd("dfrac", "dfrac{${num}}{${den}}", "Display-style fraction", { ...math, package: "amsmath" }),
  cmd("sqrt", "sqrt{${}}", "Square root", { ...math, boost: 3 }),
  cmd("sum", "sum_{${i=1}}^{${n}}", "Summation", { ...math, boost: 3 }),
  cmd("prod", "prod_{${i=1}}^{${n}}", "Product", math),
  cmd("int", "int_{${a}}^{${b}}", "Integral", { ...math, boost: 3 }),
  cmd("lim", "lim_{${x \\to \\infty}}", "Limit", { ...math, boost: 2 }),
  cmd("binom", "binom{${n}}{${k}}", "Binomial coefficient", { ...math, package: "amsmath" }),
  cmd("text", "text{${}}", "Text inside math", { ...math, package: "amsmath", boost: 2 }),
  cmd("mathbb", "mathbb{${}}", "Blackboard bold (ℝ, ℕ …)", { ...math, package: "amssymb" }),
  cmd("mathrm", "mathrm{${}}", "Upright letters", math),
  cmd("mathbf", "mathbf{${}}", "Bold letters", math),
  cmd("mathcal", "mathcal{${}}", "Calligraphic letters", math),
  cmd("overline", "overline{${}}", "Overline", math),
  cmd("hat", "hat{${}}", "Hat accent", math),
  cmd("vec", "vec{${}}", "Vector arrow", math),
  cmd("left", "left( ${} \\right)", "Auto-sized delimiters", { ...math, boost: 1 }),
  mathSymbol("infty", "∞", 1),
  mathSymbol("partial", "∂"),
  mathSymbol("nabla", "∇"),
  mathSymbol("cdot", "⋅ (centred dot)"),
  mathSymbol("cdots", "⋯"),
  cmd("ldots", "ldots", "…", any),
  mathSymbol("times", "×"),
  mathSymbol("pm", "±"),
  mathSymbol("leq", "≤", 1),
  mathSymbol("geq", "≥", 1),
  mathSymbol("neq", "≠", 1),
  mathSymbol("approx", "≈"),
  mathSymbol("in", "∈"),
  mathSymbol("subset", "⊂"),
  mathSymbol("cup", "∪"),
  mathSymbol("cap", "∩"),
  mathSymbol("forall", "∀"),
  mathSymbol("exists", "∃"),
  mathSymbol("to", "→"),
  mathSymbol("rightarrow", "→"),
  mathSymbol("Rightarrow", "⇒"),
  mathSymbol("Leftrightarrow", "⇔"),
  mathSymbol("quad", "Space (1em)"),
  mathSymbol("qquad", "Space (2em)"),
  mathSymbol("sin", "sine"),
  mathSymbol("cos", "cosine"),
  mathSymbol("tan", "tangent"),
  mathSymbol("log", "logarithm"),
  mathSymbol("ln", "natural logarithm"),
  mathSymbol("exp", "exponential"),
  ...greek.map(([name, letter]) => mathSymbol(name, "Greek " + letter)),
];
