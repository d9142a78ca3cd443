import { describe, expect, it } from "vitest";
import { EditorState } from "@codemirror/state";
import { analyzeContext, scanEnvironments } from "../../lib/latex/analysis";
import { environmentIndex, environmentsAt, latexContextAt } from "./environmentIndex";

/**
 * A long document whose awkward spots sit where the index keeps its states (every 256th line):
 * a \begin whose braced name is on the next lines, one in a comment, a verbatim block with a
 * false \end inside, comments with \begin in them, math and lists.
 */
function longDocument(): string {
  const lines: string[] = ["\\documentclass{article}", "% \\begin{document} in a comment", "\\begin{document}"];
  const filler = (n: number) => `Line ${n} with $x_${n}$ and text. % \\begin{figure}`;
  while (lines.length < 254) lines.push(filler(lines.length));
  lines.push("\\begin{itemize}", "\\begin", "", "{enumerate}"); // lines 255-258: the name two lines on
  while (lines.length < 510) lines.push(filler(lines.length));
  lines.push("% \\begin", "{center}"); // lines 511-512: a commented \begin, its "name" on the next line
  lines.push("\\begin{verbatim}", "\\end{itemize}", "\\end{verbatim}");
  while (lines.length < 766) lines.push(filler(lines.length));
  lines.push("\\begin{align}", "a &= b \\\\", "\\end", "{align}", "\\end{enumerate}");
  while (lines.length < 800) lines.push(i18n(lines.length));
  lines.push("\\end{itemize}", "\\end{document}", "");
  return lines.join("\n");
}

const i18n = (n: number) => (n % 3 === 0 ? "نص عربي $\\gamma$ \\textbf{مهم}" : n % 3 === 1 ? "" : `\\begin{quote}${n}\\end{quote}`);

/**
 * Where the answer could change and a spread of others: around every \begin and \end outside
 * the filler lines, and around the line starts next to the kept states.
 */
function probes(doc: string): number[] {
  const out = new Set<number>([0, doc.length]);
  for (let i = 0; i < doc.length; i += 401) out.add(i);
  let lineNumber = 1;
  let lineStart = 0;
  for (const match of doc.matchAll(/\\(begin|end)|\n/g)) {
    if (match[0] === "\n") {
      lineNumber++;
      lineStart = match.index + 1;
      const fromCheckpoint = lineNumber % 256;
      if (fromCheckpoint > 2 && fromCheckpoint < 254) continue;
    } else if (doc.startsWith("Line ", lineStart)) continue;
    for (const d of [-1, 0, 1, 6, 7]) out.add(match.index + d);
  }
  return [...out].filter((p) => p >= 0 && p <= doc.length).sort((a, b) => a - b);
}

function expectSameAsFullScan(state: EditorState) {
  const doc = state.doc.toString();
  for (const pos of probes(doc)) {
    expect(environmentsAt(state, pos), `at ${pos}`).toEqual(scanEnvironments(doc.slice(0, pos)));
  }
}

describe("environmentsAt", () => {
  it("answers what a scan from the document's start answers, at every position", () => {
    expectSameAsFullScan(EditorState.create({ doc: longDocument(), extensions: environmentIndex }));
  });

  it("still does after edits before, inside and after the kept states, asked in any order", () => {
    let state = EditorState.create({ doc: longDocument(), extensions: environmentIndex });
    environmentsAt(state, state.doc.length); // lay down every checkpoint first
    const edits: [number, string][] = [
      [300, "\\begin{table}\n"], // before a checkpoint: later states are dropped
      [state.doc.line(257).from, "\\end{enumerate}"],
      [state.doc.line(600).to, "\n\\begin"],
      [0, "% \\begin{center}\n\n"],
    ];
    for (const [at, insert] of edits) {
      state = state.update({ changes: { from: at, insert } }).state;
      // Ask near the end first, then everywhere.
      environmentsAt(state, state.doc.length - 5);
      expectSameAsFullScan(state);
    }
    state = state.update({ changes: { from: 10, to: state.doc.line(700).from } }).state;
    expectSameAsFullScan(state);
  });

  it("forgets a kept state when the line above it is edited at its very end", () => {
    let state = EditorState.create({ doc: longDocument(), extensions: environmentIndex });
    environmentsAt(state, state.doc.length);
    // Line 769 starts a kept state; line 768 is inside the align block.
    state = state.update({ changes: { from: state.doc.line(768).to, insert: "\\begin{center}" } }).state;
    expectSameAsFullScan(state);
  });

  it("gives the same context as reading the whole document", () => {
    const doc = longDocument();
    const state = EditorState.create({ doc, extensions: environmentIndex });
    for (const pos of probes(doc).filter((_, i) => i % 5 === 0)) {
      expect(latexContextAt(state, pos), `at ${pos}`).toEqual(analyzeContext(doc, pos));
    }
    // The region follows an edit that adds a \begin{document} above the old one.
    const edited = state.update({ changes: { from: 0, insert: "\\begin{document}\n" } }).state;
    expect(latexContextAt(edited, 30).region).toBe("body");
  });
});
