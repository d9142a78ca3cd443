// Right-to-left lines: each line picks its own direction from its text, while LaTeX
// markup inside it stays a left-to-right island so commands never read backwards.
import { RangeSetBuilder, type Extension, type Text } from "@codemirror/state";
import {
  Decoration,
  Direction,
  EditorView,
  ViewPlugin,
  type DecorationSet,
  type ViewUpdate,
} from "@codemirror/view";

// Alternatives are tried in order at each position: math spans before commands,
// commands before lone braces.
const latexTokenSource =
  String.raw`\\\[[^\n]*?\\\]` +
  String.raw`|\\\([^\n]*?\\\)` +
  String.raw`|\\[a-zA-Z@]+\*?[{[]?` +
  String.raw`|\\[^a-zA-Z\s]` +
  String.raw`|\$\$(?:\\.|[^$\n\\])*\$\$` +
  String.raw`|\$(?:\\.|[^$\n\\])*\$` +
  String.raw`|[{}[\]]`;

export interface TextRange {
  from: number;
  to: number;
}

/** Ranges of LaTeX tokens in `text`, shifted by `offset`. */
export function latexTokenRanges(text: string, offset = 0): TextRange[] {
  const pattern = new RegExp(latexTokenSource, "g");
  const ranges: TextRange[] = [];
  for (let match = pattern.exec(text); match !== null; match = pattern.exec(text)) {
    if (match[0].length === 0) {
      pattern.lastIndex++;
      continue;
    }
    ranges.push({ from: offset + match.index, to: offset + match.index + match[0].length });
  }
  return ranges;
}

/** The visible ranges widened to whole lines, merged so that each line appears once, in order. */
export function visibleLineSpans(doc: Text, visible: readonly TextRange[]): TextRange[] {
  const spans: TextRange[] = [];
  for (const range of visible) {
    const from = doc.lineAt(range.from).from;
    const to = doc.lineAt(range.to).to;
    const last = spans[spans.length - 1];
    if (last !== undefined && from <= last.to) last.to = Math.max(last.to, to);
    else spans.push({ from, to });
  }
  return spans;
}

const autoLine = Decoration.line({ attributes: { dir: "auto" } });
const ltrToken = Decoration.mark({
  class: "cm-latex-ltr",
  attributes: { dir: "ltr" },
  bidiIsolate: Direction.LTR,
});

function buildMarks(view: EditorView): { lines: DecorationSet; tokens: DecorationSet } {
  const doc = view.state.doc;
  const lines = new RangeSetBuilder<Decoration>();
  const tokens = new RangeSetBuilder<Decoration>();
  for (const span of visibleLineSpans(doc, view.visibleRanges)) {
    for (let pos = span.from; pos <= span.to; ) {
      const line = doc.lineAt(pos);
      lines.add(line.from, line.from, autoLine);
      pos = line.to + 1;
    }
    for (const token of latexTokenRanges(doc.sliceString(span.from, span.to), span.from)) {
      tokens.add(token.from, token.to, ltrToken);
    }
  }
  return { lines: lines.finish(), tokens: tokens.finish() };
}

const rtlMarks = ViewPlugin.fromClass(
  class {
    lines: DecorationSet;
    tokens: DecorationSet;
    constructor(view: EditorView) {
      ({ lines: this.lines, tokens: this.tokens } = buildMarks(view));
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged) {
        ({ lines: this.lines, tokens: this.tokens } = buildMarks(update.view));
      }
    }
  },
);

export const rightToLeftLines: Extension = [
  EditorView.perLineTextDirection.of(true),
  rtlMarks,
  EditorView.decorations.of((view) => view.plugin(rtlMarks)?.lines ?? Decoration.none),
  EditorView.decorations.of((view) => view.plugin(rtlMarks)?.tokens ?? Decoration.none),
  EditorView.bidiIsolatedRanges.of((view) => view.plugin(rtlMarks)?.tokens ?? Decoration.none),
];
