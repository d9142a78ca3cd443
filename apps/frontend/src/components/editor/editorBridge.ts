// The one live editor view, so that insertion, previews and forward search can act on it,
// and the operations that put text into it as ordinary, undoable edits.
import { snippet } from "@codemirror/autocomplete";
import { EditorView } from "@codemirror/view";
import { analyzeContext, maskComments } from "../../lib/latex/analysis";

let currentView: EditorView | null = null;

export function setEditorView(view: EditorView | null): void {
  currentView = view;
}

export function getEditorView(): EditorView | null {
  return currentView;
}

export function getSelectedText(): string {
  if (currentView === null) return "";
  const { from, to } = currentView.state.selection.main;
  return currentView.state.sliceDoc(from, to);
}

const classLine = /\\documentclass\s*(\[[^\]]*\])?\s*\{[^}]*\}[^\n]*\n?/;
const packageLoad = /\\(?:usepackage|RequirePackage)\s*(?:\[[^\]]*\])?\s*\{([^}]*)\}/g;
// Packages that load another one on their own.
const alsoLoads: Record<string, string> = { mathtools: "amsmath", "unicode-math": "amssymb" };

/** Names of the packages the document loads, comments ignored. */
function loadedPackages(masked: string): Set<string> {
  const loaded = new Set<string>();
  for (const match of masked.matchAll(packageLoad)) {
    for (const piece of match[1].split(",")) {
      const name = piece.trim();
      loaded.add(name);
      if (alsoLoads[name] !== undefined) loaded.add(alsoLoads[name]);
    }
  }
  return loaded;
}

/**
 * Adds a `\usepackage` line right under the class line for each requested package the
 * document does not load yet; returns the names added. Files without a class line (chapters,
 * fragments) are left alone.
 */
export function ensurePackages(names: readonly string[]): string[] {
  const view = currentView;
  if (view === null || names.length === 0) return [];
  const masked = maskComments(view.state.doc.toString());
  const found = classLine.exec(masked);
  if (found === null) return [];
  const loaded = loadedPackages(masked);
  const missing = [...new Set(names)].filter((name) => !loaded.has(name));
  if (missing.length === 0) return [];
  const at = found.index + found[0].length;
  const lines = missing.map((name) => `\\usepackage{${name}}\n`).join("");
  view.dispatch({ changes: { from: at, insert: found[0].endsWith("\n") ? lines : "\n" + lines }, userEvent: "input" });
  return missing;
}

/** Replaces the selection with `text` and leaves the cursor after it. */
export function insertPlainText(text: string): boolean {
  const view = currentView;
  if (view === null) return false;
  view.dispatch({ ...view.state.replaceSelection(text), scrollIntoView: true, userEvent: "input" });
  view.focus();
  return true;
}

// A placeholder as the snippet facility reads it: `${}`, `${text}`, `${1:text}`, also with `#{`.
export const placeholder = /[#$]\{(?:\d+(?::([^{}\n]*))?|((?:\\[{}]|[^{}\n])*))\}/g;

/**
 * The snippet facility reads a backslash before a brace as an escape; outside placeholders
 * the backslash is doubled so that `\{` and `\}` reach the document unchanged.
 */
export function escapeForSnippet(template: string): string {
  let out = "";
  let last = 0;
  for (const match of template.matchAll(placeholder)) {
    out += template.slice(last, match.index).replace(/\\(?=[{}])/g, "\\\\") + match[0];
    last = match.index + match[0].length;
  }
  return out + template.slice(last).replace(/\\(?=[{}])/g, "\\\\");
}

export interface SnippetOptions {
  /** The template is mathematics: wrapped in `$…$` when the cursor is not in math already. */
  math?: boolean;
  /** Packages the template needs, added to the preamble when missing. */
  packages?: readonly string[];
}

/**
 * Inserts a template at the cursor: its placeholders become fields that Tab moves through,
 * and a one-line selection goes into its first empty field.
 */
export function insertSnippet(template: string, options: SnippetOptions = {}): boolean {
  const view = currentView;
  if (view === null) return false;
  if (options.packages && options.packages.length > 0) ensurePackages(options.packages);

  const { from, to } = view.state.selection.main;
  const selected = view.state.sliceDoc(from, to);
  let text = template;
  if (selected !== "" && !/[\n\r]/.test(selected) && !selected.includes("${") && !selected.includes("#{")) {
    const slot = text.indexOf("${}");
    if (slot >= 0) text = text.slice(0, slot) + selected + text.slice(slot + 3);
  }
  if (options.math && !analyzeContext(view.state.doc.toString(), from).inMath) {
    // `${` would open a field, so a formula starting with a brace gets a space first.
    text = "$" + (text.startsWith("{") ? " " : "") + text + "$";
  }
  // A field at the end leaves the cursor after a template that has none.
  if (text.match(placeholder) === null) text += "${}";

  snippet(escapeForSnippet(text))(view, null, from, to);
  view.dispatch({ effects: EditorView.scrollIntoView(view.state.selection.main.head) });
  view.focus();
  return true;
}
