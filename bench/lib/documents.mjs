// Documents the benchmarks make once and keep in build/bench: a long PDF of plain text pages, and
// the long sources the editor benchmarks type in.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

/** A folder holding main.tex and its PDF of `pages` pages of text (made when missing). */
export function longPdfProject(folder, pages) {
  if (existsSync(join(folder, "main.pdf"))) return folder;
  mkdirSync(folder, { recursive: true });
  const body = Array.from(
    { length: pages },
    (_, i) => `\\section*{Page ${i + 1}}\n${"Text to fill the page with lines of type. ".repeat(40)}\n`,
  ).join("\\newpage\n");
  writeFileSync(join(folder, "main.tex"), `\\documentclass{article}\n\\begin{document}\n${body}\\end{document}\n`);
  execFileSync("pdflatex", ["-interaction=nonstopmode", "main.tex"], { cwd: folder, stdio: "ignore" });
  return folder;
}

// The two long documents the editor benchmarks type in. Both start with a preamble and end with
// \end{document}; `lines` is their exact line count.

/** One block of 20 lines of the typing document: prose with inline math, an Arabic line with LaTeX, display math, a list. */
function typingBlock(n) {
  return [
    `\\section{Section ${n}}`,
    `Text of section ${n} with inline math $a_{${n}} + b^2 = \\frac{x}{y}$ and more words on the line.`,
    `نص عربي في القسم ${n} مع $\\gamma_{${n}}$ و \\textbf{مهم} في السطر.`,
    "\\begin{equation}",
    `  E_{${n}} = mc^2 + \\sum_{i=1}^{${n}} i`,
    "\\end{equation}",
    "\\begin{align}",
    `  x &= y + ${n} \\\\`,
    "  z &= \\alpha\\beta",
    "\\end{align}",
    "\\begin{itemize}",
    `  \\item First item $x^{${n}}$`,
    "  \\item Second item with \\emph{emphasis}",
    "\\end{itemize}",
    // Every 25th block has an error, so the compilation leaves marks all through the file.
    n % 25 === 1 ? `A paragraph with \\undefinedcommand{${n}} in it.` : `A paragraph of plain words, number ${n}.`,
    "More plain words so that the paragraph has a few lines to it.",
    `Words in a line of text, and $\\R^{${n}}$ from the preamble's macro.`,
    "The last line of the paragraph.",
    "",
    "",
  ];
}

/**
 * A writer's document with paragraphs, formulas, lists, an Arabic line per block and an error every
 * 25th block (so a compilation leaves marks all through it).
 */
export function typingDocument(lines) {
  const out = [
    "% !TEX program = xelatex",
    "\\documentclass{article}",
    "\\usepackage{amsmath,amssymb}",
    "\\newcommand{\\R}{\\mathbb{R}}",
    "\\begin{document}",
  ];
  for (let n = 1; out.length < lines - 1; n++) out.push(...typingBlock(n));
  out.length = lines - 1;
  out.push("\\end{document}");
  return out.join("\n") + "\n";
}

/**
 * A dense document: nearly every line holds inline math, bold words and a reference, with no blank
 * line anywhere, so the whole body is one paragraph; an equation every 25th line, Arabic every 10th.
 */
export function denseDocument(lines) {
  const out = ["\\documentclass{article}", "\\usepackage{amsmath}", "\\begin{document}"];
  for (let i = 1; out.length < lines - 1; i++) {
    if (i % 100 === 1) out.push(`\\section{Part ${Math.ceil(i / 100)}}\\label{sec:${i}}`);
    else if (i % 25 === 0) out.push("\\begin{equation}", `  \\int_0^{${i}} x^2\\,dx = \\frac{${i}^3}{3}`, "\\end{equation}");
    else if (i % 10 === 0) out.push(`نص عربي في السطر ${i} مع $\\gamma_{${i}}$ داخله.`);
    else out.push(`Line ${i} of the text, with $\\alpha_{${i}} + \\beta^2$ and \\textbf{bold words} as in Section~\\ref{sec:1}.`);
  }
  out.push("\\end{document}");
  return out.slice(0, lines).join("\n") + "\n";
}

/** Writes `text` as `folder`/main.tex unless it is there already; answers the folder. */
export function documentProject(folder, text) {
  const file = join(folder, "main.tex");
  if (!existsSync(file)) {
    mkdirSync(folder, { recursive: true });
    writeFileSync(file, text);
  }
  return folder;
}
