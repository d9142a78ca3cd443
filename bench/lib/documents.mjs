// Documents the benchmarks compile once and keep in build/bench: a long PDF of plain text pages.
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
