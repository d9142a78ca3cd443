// Texts made from palette templates: the drawing on a tile, the code copied, the code shown.
import katex from "katex";
import { brokenFormula } from "../editor/mathRender";
import { templateWith } from "../editor/templateSyntax";

const drawings = new Map<string, string>();

/** KaTeX's HTML for `tex` in inline style, drawn once per distinct text for the life of the page. */
export function renderSymbolHtml(tex: string): string {
  let html = drawings.get(tex);
  if (html === undefined) {
    try {
      html = katex.renderToString(tex, { throwOnError: false, strict: "ignore" });
    } catch (failure) {
      html = brokenFormula(tex, failure).outerHTML;
    }
    drawings.set(tex, html);
  }
  return html;
}

/** The template with every field replaced by its own text. */
export function snippetPlainText(template: string): string {
  return templateWith(template, (text) => text);
}

/** The template with every field shown as an ellipsis. */
export function templateWithGaps(template: string): string {
  return templateWith(template, () => "…");
}

/** Code on one line: each line break and the white space after it become one space. */
export function oneLine(text: string): string {
  return text.replace(/\r?\n\s*/g, " ");
}
