// Drawing TeX with KaTeX for previews: never throws, never trusts the formula.
import katex from "katex";
import "katex/dist/katex.min.css";
import type { MacroMap } from "../../lib/latex/analysis";
import { failureMessage } from "../../lib/utils";

const errorColor = "#dc2626";

/** A formula that could not be drawn: its source in red, the reason as its tooltip. */
export function brokenFormula(tex: string, failure: unknown): HTMLElement {
  const span = document.createElement("span");
  span.className = "katex-error";
  span.style.color = errorColor;
  span.title = failureMessage(failure);
  span.textContent = tex;
  return span;
}

/**
 * Draws `tex` into `element`. A formula that does not parse shows its source in red; so does one
 * that KaTeX cannot finish at all (a macro that grows without end, thousands of nested groups
 * overflow its stack). The macros are copied because KaTeX adds the formula's own definitions
 * to the map it gets.
 */
export function renderMath(
  tex: string,
  element: HTMLElement,
  { display = false, macros = {} }: { display?: boolean; macros?: MacroMap } = {},
): void {
  try {
    katex.render(tex, element, {
      displayMode: display,
      throwOnError: false,
      errorColor,
      strict: "ignore",
      trust: false,
      maxSize: 50,
      maxExpand: 500,
      macros: { ...macros },
    });
  } catch (failure) {
    element.replaceChildren(brokenFormula(tex, failure));
  }
}

/** Why `tex` does not parse as a display formula, or null when it does. */
export function checkMath(tex: string, macros: MacroMap): string | null {
  try {
    katex.renderToString(tex, { displayMode: true, throwOnError: true, strict: "ignore", macros: { ...macros } });
    return null;
  } catch (failure) {
    return failureMessage(failure).replace(/^KaTeX parse error: /, "");
  }
}
