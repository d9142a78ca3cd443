// LaTeX highlighting: the stex stream mode with the program's colours.
import { HighlightStyle, StreamLanguage, syntaxHighlighting } from "@codemirror/language";
import { stex } from "@codemirror/legacy-modes/mode/stex";
import { tags } from "@lezer/highlight";
import type { Extension } from "@codemirror/state";

const latexLanguage = StreamLanguage.define({
  ...stex,
  languageData: {
    commentTokens: { line: "%" },
    closeBrackets: { brackets: ["(", "[", "{", "$"] },
  },
});

interface Palette {
  command: string;
  mathDelimiter: string;
  bracket: string;
  argument: string;
  comment: string;
  invalid: string;
}

function styleFor(p: Palette, themeType: "light" | "dark"): HighlightStyle {
  return HighlightStyle.define(
    [
      { tag: tags.tagName, color: p.command },
      { tag: tags.keyword, color: p.mathDelimiter, fontWeight: "600" },
      { tag: tags.bracket, color: p.bracket },
      { tag: [tags.atom, tags.number], color: p.argument },
      { tag: tags.comment, color: p.comment, fontStyle: "italic" },
      { tag: tags.invalid, color: p.invalid },
    ],
    { themeType },
  );
}

const lightStyle = styleFor(
  { command: "#7c3aed", mathDelimiter: "#b45309", bracket: "#64748b", argument: "#0f766e", comment: "#15803d", invalid: "#dc2626" },
  "light",
);
const darkStyle = styleFor(
  { command: "#c4b5fd", mathDelimiter: "#fbbf24", bracket: "#94a3b8", argument: "#5eead4", comment: "#86efac", invalid: "#f87171" },
  "dark",
);

export const latex: Extension = [latexLanguage, syntaxHighlighting(lightStyle), syntaxHighlighting(darkStyle)];

const latexExtensions = new Set(["tex", "sty", "cls", "ltx"]);

export function isLatexFile(path: string): boolean {
  const dot = path.lastIndexOf(".");
  if (dot < 0) return false;
  return latexExtensions.has(path.slice(dot + 1).toLowerCase());
}
