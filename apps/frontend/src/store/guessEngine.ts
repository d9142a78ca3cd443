const engines = new Set(["pdflatex", "xelatex", "lualatex"]);
const magicComment = /^\s*%\s*!\s*TEX\s+(?:TS-)?program\s*=\s*([a-z]+)$/i;
const packageLine = /\\usepackage(?:\[[^\]]*\])?\{([^}]*)\}/g;
const xetexPackages = /\b(?:fontspec|polyglossia|bidi|arabxetex)\b/;

/** The engine a document asks for: a magic comment near the top, else XeLaTeX for packages
 * that only work there; undefined when the text says nothing. */
export function guessEngine(text: string): string | undefined {
  for (const line of text.slice(0, 4000).split(/\r\n|\r|\n/)) {
    const match = magicComment.exec(line);
    if (!match) continue;
    const program = match[1].toLowerCase();
    if (engines.has(program)) return program;
    break;
  }
  for (const match of text.matchAll(packageLine)) {
    if (xetexPackages.test(match[1])) return "xelatex";
  }
  return undefined;
}
