// The live math preview: a box above the formula under the cursor, drawn by KaTeX.
import { type EditorState, type Extension, StateEffect, StateField, type Transaction } from "@codemirror/state";
import { EditorView, keymap, showTooltip, ViewPlugin, type Tooltip, type TooltipView } from "@codemirror/view";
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
  /** The preamble's macros the formula is drawn with, read when the tooltip was made. */
  macros: MacroMap;
}

/**
 * The preview's box, drawn anew in place whenever the state holds another tooltip: the web view
 * repaints the whole editor when a box is taken out of it or put into it, so a letter typed in a
 * formula (or a move to another one) keeps the box and repaints only what it covers.
 */
function previewBox(view: EditorView): TooltipView {
  const box = document.createElement("div");
  box.className = "cm-math-preview";
  box.dir = "ltr";
  const body = document.createElement("div");
  body.className = "cm-math-preview-body";
  const hint = document.createElement("div");
  hint.className = "cm-math-preview-hint";
  hint.textContent = "Preview (KaTeX, not compiled) · Esc to hide";
  box.append(body, hint);
  let drawn: Tooltip | null = null;
  const draw = (state: EditorState) => {
    const preview = state.field(previewState, false);
    if (!preview?.tooltip || !preview.region || preview.tooltip === drawn) return;
    drawn = preview.tooltip;
    renderMath(preview.region.tex, body, { display: preview.region.display, macros: preview.macros });
  };
  draw(view.state);
  return { dom: box, update: (update) => draw(update.state) };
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
    return { tooltip: null, region, dismissedAt: region !== null && region.from === dismissedAt ? dismissedAt : null, macros: {} };
  }
  // Moving inside an unchanged formula keeps what is already drawn.
  if (!forced && previous?.tooltip && previous.region?.from === region.from && previous.region.tex === region.tex) {
    return { ...previous, region, dismissedAt: null };
  }
  const macros = collectPreambleMacros(textBeforeBody(state, region.from));
  // Every tooltip shares `create`, which is how the editor knows the box it has is still the one.
  const tooltip: Tooltip = { pos: region.from, above: true, arrow: false, create: previewBox };
  return { tooltip, region, dismissedAt: null, macros };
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
