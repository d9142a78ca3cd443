// The live math preview: a box above the formula under the cursor, drawn by KaTeX.
import { type EditorState, type Extension, StateEffect, StateField, type Transaction } from "@codemirror/state";
import { EditorView, keymap, showTooltip, ViewPlugin, type Tooltip } from "@codemirror/view";
import { collectPreambleMacros, type MacroMap } from "../../lib/latex/analysis";
import { renderMath } from "./mathRender";
import { preloadMathFonts } from "./mathFonts";
import { environmentIndex, environmentsAt } from "./environmentIndex";
import { findMathAt, type MathRegion } from "./mathPreviewRegion";

const preferenceKey = "vellora.mathPreview";

function readPreference(): boolean {
  try {
    return localStorage.getItem(preferenceKey) !== "off";
  } catch {
    return true;
  }
}

let enabled = readPreference();

export function isMathPreviewEnabled(): boolean {
  return enabled;
}

const refreshPreview = StateEffect.define<null>();
const dismissPreview = StateEffect.define<number>();

/** Turns the preview on or off, remembers it, and shows or hides the box in `view` at once. */
export function setMathPreviewEnabled(on: boolean, view: EditorView | null): void {
  enabled = on;
  try {
    localStorage.setItem(preferenceKey, on ? "on" : "off");
  } catch {
    // Storage refused: the choice holds for this page only.
  }
  view?.dispatch({ effects: refreshPreview.of(null) });
}

interface PreviewState {
  tooltip: Tooltip | null;
  region: MathRegion | null;
  dismissedAt: number | null;
}

function previewBox({ tex, display }: MathRegion, macros: MacroMap): HTMLElement {
  const box = document.createElement("div");
  box.className = "cm-math-preview";
  box.dir = "ltr";
  const body = document.createElement("div");
  body.className = "cm-math-preview-body";
  renderMath(tex, body, { display, macros });
  const hint = document.createElement("div");
  hint.className = "cm-math-preview-hint";
  hint.textContent = "Preview (KaTeX, not compiled) · Esc to hide";
  box.append(body, hint);
  return box;
}

/**
 * Enough of the document to read its preamble from: up to the `\begin{document}` that is open
 * at `pos`, else all of it.
 */
function textBeforeBody(state: EditorState, pos: number): string {
  const body = environmentsAt(state, pos).stack.find((env) => env.name === "document");
  return state.doc.sliceString(0, body?.from);
}

function computePreview(state: EditorState, previous: PreviewState | null, tr: Transaction | null): PreviewState {
  let dismissedAt = previous?.dismissedAt ?? null;
  let forced = false;
  for (const effect of tr?.effects ?? []) {
    if (effect.is(dismissPreview)) dismissedAt = effect.value;
    if (effect.is(dismissPreview) || effect.is(refreshPreview)) forced = true;
  }
  const { main } = state.selection;
  const region = enabled && main.empty ? findMathAt(state.doc, main.head, (pos) => environmentsAt(state, pos).stack) : null;
  if (region === null || region.tex === "" || region.from === dismissedAt) {
    return { tooltip: null, region, dismissedAt: region !== null && region.from === dismissedAt ? dismissedAt : null };
  }
  // Moving inside an unchanged formula keeps the box that is already drawn.
  if (!forced && previous?.tooltip && previous.region?.from === region.from && previous.region.tex === region.tex) {
    return { tooltip: previous.tooltip, region, dismissedAt: null };
  }
  const macros = collectPreambleMacros(textBeforeBody(state, region.from));
  const tooltip: Tooltip = {
    pos: region.from,
    above: true,
    arrow: false,
    create: () => ({ dom: previewBox(region, macros) }),
  };
  return { tooltip, region, dismissedAt: null };
}

const previewState = StateField.define<PreviewState>({
  create: (state) => computePreview(state, null, null),
  update(value, tr) {
    const ours = tr.effects.some((e) => e.is(refreshPreview) || e.is(dismissPreview));
    if (!tr.docChanged && !tr.selection && !ours) return value;
    return computePreview(tr.state, value, tr);
  },
  provide: (field) => showTooltip.from(field, (value) => value.tooltip),
});

const escapeHides = keymap.of([
  {
    key: "Escape",
    run(view) {
      const { tooltip, region } = view.state.field(previewState);
      if (tooltip === null || region === null) return false;
      view.dispatch({ effects: dismissPreview.of(region.from) });
      return true;
    },
  },
]);

const previewTheme = EditorView.baseTheme({
  ".cm-tooltip.cm-math-preview": {
    direction: "ltr",
    padding: "6px 10px 4px",
    maxWidth: "min(640px, 90vw)",
    maxHeight: "260px",
    overflow: "auto",
    fontSize: "1.05em",
    // The box stands over the line above the formula: a click there is meant for that text.
    pointerEvents: "none",
  },
  "&light .cm-tooltip.cm-math-preview": {
    backgroundColor: "#fff",
    border: "1px solid #d4d4d8",
    boxShadow: "0 4px 14px #0000001f",
  },
  "&dark .cm-tooltip.cm-math-preview": {
    backgroundColor: "#1f1f23",
    border: "1px solid #3f3f46",
    color: "#e4e4e7",
  },
  ".cm-math-preview .katex-display": { margin: "2px 0" },
  ".cm-math-preview-hint": {
    marginTop: "4px",
    fontSize: "10px",
    opacity: "0.55",
    fontFamily: "system-ui, sans-serif",
  },
});

// The fonts are fetched once a LaTeX file is open, before the first formula asks for them.
const fontPreload = ViewPlugin.define(() => {
  preloadMathFonts();
  return {};
});

/** The preview for LaTeX files: state, Escape to hide, the box's look and its fonts. */
export function mathPreviewExtension(): Extension {
  return [environmentIndex, previewState, escapeHides, previewTheme, fontPreload];
}
