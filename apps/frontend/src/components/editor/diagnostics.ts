// Coloured marks on the lines that the last compilation complained about. They follow the text
// as it is edited until the next compile result replaces them.
import { RangeSetBuilder, StateEffect, StateField, type Extension, type Text } from "@codemirror/state";
import { Decoration, EditorView, type DecorationSet } from "@codemirror/view";
import type { CompileResult, Severity } from "../../lib/types";
import { samePath } from "../../store";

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
}

/** Groups marks by line, each clamped into 1 … `lineCount`, lines in ascending order. */
export function groupMarksByLine(lineCount: number, marks: readonly LineMark[]): MarkedLine[] {
  const byLine = new Map<number, MarkedLine>();
  for (const mark of marks) {
    const line = Math.min(Math.max(1, Math.floor(mark.line) || 1), lineCount);
    const entry = byLine.get(line);
    if (entry === undefined) {
      byLine.set(line, { line, severity: mark.severity, messages: [mark.message] });
      continue;
    }
    if (severityRank[mark.severity] < severityRank[entry.severity]) entry.severity = mark.severity;
    entry.messages.push(mark.message);
  }
  return [...byLine.values()].sort((a, b) => a.line - b.line);
}

/** Line decorations for `marks` in `doc`: classes by severity, the messages as the tooltip. */
export function buildDiagnosticMarks(doc: Text, marks: readonly LineMark[]): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  for (const { line, severity, messages } of groupMarksByLine(doc.lines, marks)) {
    const decoration = Decoration.line({
      class: `cm-diag-line cm-diag-${severity}`,
      attributes: { title: messages.join("\n") },
    });
    const start = doc.line(line).from;
    builder.add(start, start, decoration);
  }
  return builder.finish();
}

/** Replaces every diagnostic mark of the editor with marks for the given list. */
export const setDiagnostics = StateEffect.define<readonly LineMark[]>();

const diagnosticMarks = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(marks, tr) {
    let next = marks.map(tr.changes);
    for (const effect of tr.effects) {
      if (effect.is(setDiagnostics)) next = buildDiagnosticMarks(tr.state.doc, effect.value);
    }
    return next;
  },
  provide: (field) => EditorView.decorations.from(field),
});

const diagnosticTheme = EditorView.baseTheme({
  ".cm-diag-error": { backgroundColor: "#ef444422", boxShadow: "inset 3px 0 0 #ef4444" },
  ".cm-diag-warning": { backgroundColor: "#f59e0b1f", boxShadow: "inset 3px 0 0 #f59e0b" },
  ".cm-diag-info": { backgroundColor: "#3b82f614", boxShadow: "inset 3px 0 0 #3b82f6" },
});

export const diagnosticsExtension: Extension = [diagnosticMarks, diagnosticTheme];

/** The diagnostics of `result` that belong on lines of the file at `path`, in the result's order. */
export function lineMarksFor(result: CompileResult | null, path: string): LineMark[] {
  if (result === null) return [];
  return result.diagnostics
    .filter((d) => d.line !== null && d.file !== null && samePath(d.file, path))
    .map((d) => ({ line: d.line as number, severity: d.severity, message: d.message }));
}
