// Coloured marks on the lines that the last compilation complained about. They follow the text
// as it is edited until the next compile result replaces them, and the Problems panel learns where
// they have moved (see problems/markLines.ts).
import { RangeSetBuilder, StateEffect, StateField, type EditorState, type Extension, type Text } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet } from "@codemirror/view";
import type { CompileResult, Severity } from "../../lib/types";
import { samePath } from "../../store";
import { publishMarkLines } from "../problems/markLines";

/** One diagnostic of the open file, as the editor needs it. */
export interface LineMark {
  line: number;
  severity: Severity;
  message: string;
}

export const severityRank: Record<Severity, number> = { error: 0, warning: 1, info: 2 };

/** A marked line: its most severe severity and its messages in input order. */
export interface MarkedLine {
  line: number;
  severity: Severity;
  messages: string[];
  /** The lines the marks were given for (before clamping), in input order. */
  reported: number[];
}

/** Groups marks by line, each clamped into 1 … `lineCount`, lines in ascending order. */
export function groupMarksByLine(lineCount: number, marks: readonly LineMark[]): MarkedLine[] {
  const byLine = new Map<number, MarkedLine>();
  for (const mark of marks) {
    const line = Math.min(Math.max(1, Math.floor(mark.line) || 1), lineCount);
    const entry = byLine.get(line);
    if (entry === undefined) {
      byLine.set(line, { line, severity: mark.severity, messages: [mark.message], reported: [mark.line] });
      continue;
    }
    if (severityRank[mark.severity] < severityRank[entry.severity]) entry.severity = mark.severity;
    entry.messages.push(mark.message);
    entry.reported.push(mark.line);
  }
  return [...byLine.values()].sort((a, b) => a.line - b.line);
}

/** Line decorations for `marks` in `doc`: classes by severity, the messages as the tooltip. */
export function buildDiagnosticMarks(doc: Text, marks: readonly LineMark[]): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  for (const { line, severity, messages, reported } of groupMarksByLine(doc.lines, marks)) {
    const decoration = Decoration.line({
      class: `cm-diag-line cm-diag-${severity}`,
      attributes: { title: messages.join("\n") },
      line,
      reported,
    });
    const start = doc.line(line).from;
    builder.add(start, start, decoration);
  }
  return builder.finish();
}

/** Replaces every diagnostic mark of the editor with marks for the given list. */
export const setDiagnostics = StateEffect.define<readonly LineMark[]>();

/** The compile result whose complaints about the file at `path` the marks show. */
interface MarkOrigin {
  result: CompileResult | null;
  path: string;
}

/** Marks the complaints of `result` about the file at `path`. Marks already made for the same
 * result and file stay as they are: they have followed the edits since (a file's editor state is
 * kept while another file is open). */
export const showResultMarks = StateEffect.define<MarkOrigin>();

interface MarksState {
  marks: DecorationSet;
  origin: MarkOrigin | null;
}

const diagnosticMarks = StateField.define<MarksState>({
  create: () => ({ marks: Decoration.none, origin: null }),
  update(value, tr) {
    let next: MarksState = tr.docChanged ? { ...value, marks: value.marks.map(tr.changes) } : value;
    for (const effect of tr.effects) {
      if (effect.is(setDiagnostics)) next = { marks: buildDiagnosticMarks(tr.state.doc, effect.value), origin: null };
      if (effect.is(showResultMarks)) {
        const { result, path } = effect.value;
        if (next.origin?.result === result && next.origin.path === path) continue;
        next = { marks: buildDiagnosticMarks(tr.state.doc, lineMarksFor(result, path)), origin: effect.value };
      }
    }
    return next;
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.marks),
});

/** Reported line → line its mark is on now, for the marks that have moved. */
function movedLines(state: EditorState): Map<number, number> {
  const moved = new Map<number, number>();
  for (const iter = state.field(diagnosticMarks).marks.iter(); iter.value !== null; iter.next()) {
    const { line, reported } = iter.value.spec as { line: number; reported: number[] };
    const now = state.doc.lineAt(iter.from).number;
    if (now !== line) for (const at of reported) moved.set(at, now);
  }
  return moved;
}

function publish(state: EditorState) {
  const { origin } = state.field(diagnosticMarks);
  if (origin !== null) publishMarkLines(origin.path, { result: origin.result, moved: movedLines(state) });
}

const markPublisher = ViewPlugin.define((view) => {
  publish(view.state);
  return {
    update(update) {
      if (update.docChanged || update.startState.field(diagnosticMarks) !== update.state.field(diagnosticMarks)) {
        publish(update.state);
      }
    },
  };
});

const diagnosticTheme = EditorView.baseTheme({
  ".cm-diag-error": { backgroundColor: "#ef444422", boxShadow: "inset 3px 0 0 #ef4444" },
  ".cm-diag-warning": { backgroundColor: "#f59e0b1f", boxShadow: "inset 3px 0 0 #f59e0b" },
  ".cm-diag-info": { backgroundColor: "#3b82f614", boxShadow: "inset 3px 0 0 #3b82f6" },
});

export const diagnosticsExtension: Extension = [diagnosticMarks, diagnosticTheme, markPublisher];

/** The diagnostics of `result` that belong on lines of the file at `path`, in the result's order. */
export function lineMarksFor(result: CompileResult | null, path: string): LineMark[] {
  if (result === null) return [];
  return result.diagnostics
    .filter((d) => d.line !== null && d.file !== null && samePath(d.file, path))
    .map((d) => ({ line: d.line as number, severity: d.severity, message: d.message }));
}
