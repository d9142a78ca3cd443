// The one live editor view, so that insertion, previews and forward search can act on it,
// and the operations that put text into it as ordinary, undoable edits.
import { EditorView } from "@codemirror/view";
import { analyzeContext, maskComments } from "../../lib/latex/analysis";
import { hasField, parseTemplate, templateSnippet, templateText } from "./templateSyntax";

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

// A control word (a backslash and letters) takes every letter that follows it into its name, so
// `\alpha` put before the `x` of `f(x)` would read `\alphax`. An odd run of backslashes makes the
// last one start a command; an even run is line breaks followed by plain letters.
const endsInControlWord = /(?:^|[^\\])(?:\\\\)*\\[A-Za-z]+$/;
const startsWithLetter = /^\p{L}/u;

/** What goes after `text` inserted before `next` so that a command it ends with keeps its name:
 * a space when a letter follows, else nothing. */
export function controlWordEnd(text: string, next: string): string {
  return endsInControlWord.test(text) && startsWithLetter.test(next) ? " " : "";
}

/** The text right after the main selection, as far as one character (which may be two code units). */
function textAfterSelection(view: EditorView): string {
  const { to } = view.state.selection.main;
  return view.state.sliceDoc(to, to + 2);
}

/** Replaces the selection with `text` and leaves the cursor after it. */
export function insertPlainText(text: string): boolean {
  const view = currentView;
  if (view === null) return false;
  const whole = text + controlWordEnd(text, textAfterSelection(view));
  view.dispatch({ ...view.state.replaceSelection(whole), scrollIntoView: true, userEvent: "input" });
  view.focus();
  return true;
}

export interface SnippetOptions {
  /** The template is mathematics: wrapped in `$…$` when the cursor is not in math already. */
  math?: boolean;
  /** Packages the template needs, added to the preamble when missing. */
  packages?: readonly string[];
}

/**
 * Inserts a template at the cursor: its fields become fields that Tab moves through, and a
 * one-line selection goes into its first empty field, as literal text whatever it holds.
 */
export function insertSnippet(template: string, options: SnippetOptions = {}): boolean {
  const view = currentView;
  if (view === null) return false;
  if (options.packages && options.packages.length > 0) ensurePackages(options.packages);

  const { from, to } = view.state.selection.main;
  const selected = view.state.sliceDoc(from, to);
  let parts = parseTemplate(template);
  if (selected !== "" && !/[\n\r]/.test(selected) && !selected.includes("${") && !selected.includes("#{")) {
    const slot = parts.findIndex((part) => part.field && part.text === "");
    if (slot >= 0) parts = [...parts.slice(0, slot), templateText(selected), ...parts.slice(slot + 1)];
  }
  if (options.math && !analyzeContext(view.state.doc.toString(), from).inMath) {
    // A formula that starts with a brace gets a space after the dollar, as typed by hand.
    const first = parts[0];
    const gap = first !== undefined && !first.field && first.text.startsWith("{") ? " " : "";
    parts = [templateText("$" + gap), ...parts, templateText("$")];
  }
  const gapAfter = controlWordEnd(parts.map((part) => part.text).join(""), textAfterSelection(view));
  if (gapAfter !== "") parts = [...parts, templateText(gapAfter)];
  // A field at the end leaves the cursor after a template that has none.
  if (!hasField(parts)) parts = [...parts, { field: true, text: "" }];

  templateSnippet(parts)(view, null, from, to);
  view.dispatch({ effects: EditorView.scrollIntoView(view.state.selection.main.head) });
  view.focus();
  return true;
}
