// Building editor states and keeping one per file, so undo history and selection
// survive switching between files.
import { closeBrackets, closeBracketsKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { bracketMatching, indentUnit } from "@codemirror/language";
import { highlightSelectionMatches, search, searchKeymap } from "@codemirror/search";
import { Compartment, EditorState, type Extension, type StateEffect, type Text } from "@codemirror/state";
import {
  drawSelection,
  dropCursor,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
} from "@codemirror/view";
import { sameText } from "../../store";
import { editorTheme } from "./editorTheme";
import { isLatexFile, latex } from "./latexLanguage";
import { diagnosticsExtension } from "./diagnostics";
import { mathPreviewExtension } from "./mathPreview";
import { lineMotion } from "./lineMotion";
import { editorTooltips } from "./tooltipSpace";
import { rightToLeftLines } from "./rtl";
import { latexCompletionExtension } from "./completion/instance";

export interface EditorConfig {
  fontSize: number;
  tabSize: number;
  wordWrap: boolean;
  showLineNumbers: boolean;
  theme: string;
}

const language = new Compartment();
const theme = new Compartment();
const wrapping = new Compartment();
const gutter = new Compartment();
const tabs = new Compartment();

// One instance for every LaTeX file, so switching files keeps the same preview state field.
const mathPreview = mathPreviewExtension();

function languageFor(path: string): Extension {
  return isLatexFile(path) ? [latex, latexCompletionExtension, mathPreview] : [];
}

// Tab sizes the editor takes; the native side reads settings into the same range.
const tabSizeRange = { min: 1, max: 16, fallback: 4 } as const;

/**
 * The tab size to use: a whole number within the range, else the default. An indent unit is
 * a string of that many spaces, and a huge one stops every file from opening.
 */
export function usableTabSize(tabSize: number): number {
  const { min, max, fallback } = tabSizeRange;
  return Number.isInteger(tabSize) && tabSize >= min && tabSize <= max ? tabSize : fallback;
}

function slotContents(path: string, config: EditorConfig) {
  const tabSize = usableTabSize(config.tabSize);
  return [
    [language, languageFor(path)],
    [theme, editorTheme(config.fontSize, config.theme === "dark")],
    [wrapping, config.wordWrap ? EditorView.lineWrapping : []],
    [gutter, config.showLineNumbers ? [lineNumbers(), highlightActiveLineGutter()] : []],
    [tabs, [EditorState.tabSize.of(tabSize), indentUnit.of(" ".repeat(tabSize))]],
  ] as const;
}

/** Effects that refill every configurable slot for `path` and `config`. */
export function reconfigure(path: string, config: EditorConfig): StateEffect<unknown>[] {
  return slotContents(path, config).map(([slot, content]) => slot.reconfigure(content));
}

export function createEditorState(
  path: string,
  text: string,
  config: EditorConfig,
  onChange: (doc: Text) => void,
): EditorState {
  return EditorState.create({
    doc: text,
    extensions: [
      history(),
      drawSelection(),
      dropCursor(),
      highlightSpecialChars(),
      highlightActiveLine(),
      bracketMatching(),
      closeBrackets(),
      highlightSelectionMatches(),
      search({ top: true }),
      keymap.of([...closeBracketsKeymap, ...defaultKeymap, ...searchKeymap, ...historyKeymap, indentWithTab]),
      rightToLeftLines,
      lineMotion,
      editorTooltips(),
      diagnosticsExtension,
      slotContents(path, config).map(([slot, content]) => slot.of(content)),
      EditorView.updateListener.of((update) => {
        if (update.docChanged) onChange(update.state.doc);
      }),
    ],
  });
}

/** Last editor state per file path, spelled exactly as the store spells it. */
export class EditorStateCache {
  private readonly states = new Map<string, EditorState>();

  store(path: string, state: EditorState): void {
    this.states.set(path, state);
  }

  /** The cached state for `path` when its document still equals `text`, else a fresh one. */
  take(path: string, text: string, build: () => EditorState): EditorState {
    const cached = this.states.get(path);
    if (cached !== undefined && sameText(cached.doc, text)) return cached;
    return build();
  }
}

export const editorStateCache = new EditorStateCache();

