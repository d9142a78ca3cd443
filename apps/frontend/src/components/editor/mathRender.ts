// Drawing TeX with KaTeX for previews: never throws, never trusts the formula.
import katex from "katex";
import "katex/dist/katex.min.css";
import type { MacroMap } from "../../lib/latex/analysis";

/**
 * Draws `tex` into `element`. A formula that does not parse shows its source in red; the
 * macros are copied because KaTeX adds the formula's own definitions to the map it gets.
 */
export function renderMath(
  tex: string,
  element: HTMLElement,
  { display = false, macros = {} }: { display?: boolean; macros?: MacroMap } = {},
): void {
  katex.render(tex, element, {
    displayMode: display,
    throwOnError: false,
    errorColor: "#dc2626",
    strict: "ignore",
    trust: false,
    maxSize: 50,
    maxExpand: 500,
    macros: { ...macros },
  });
}

/** Why `tex` does not parse as a display formula, or null when it does. */
export function checkMath(tex: string, macros: MacroMap): string | null {
  try {
    katex.renderToString(tex, { displayMode: true, throwOnError: true, strict: "ignore", macros: { ...macros } });
    return null;
  } catch (failure) {
    return failure instanceof Error ? failure.message.replace(/^KaTeX parse error: /, "") : String(failure);
  }
}
