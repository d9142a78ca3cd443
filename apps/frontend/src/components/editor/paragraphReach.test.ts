// A document without blank lines is one long paragraph: what the editor reads around the cursor at
// each keystroke must stay near the cursor, however long the document.
import { describe, expect, it } from "vitest";
import { EditorState, Text } from "@codemirror/state";
import { environmentIndex, environmentsAt, latexContextAt } from "./environmentIndex";
import { findMathAt, paragraphReach } from "./mathPreviewRegion";

/** The document the memory benchmark types in: every line holds inline math, bold text and a reference. */
function denseLines(count: number): string[] {
  const lines = ["\\documentclass{article}", "\\usepackage{amsmath}", "\\begin{document}"];
  for (let i = 1; lines.length < count - 1; i++) {
    lines.push(`Line ${i} of the text, with $\\alpha_{${i}} + \\beta^2$ and \\textbf{bold words} as in Section~\\ref{sec:1}.`);
  }
  lines.push("\\end{document}");
  return lines;
}

/** Counts the characters the code under test slices out of `doc` (toString slices too). */
function countReads(doc: Text): { chars: number } {
  const counter = { chars: 0 };
  const slice = doc.sliceString.bind(doc);
  doc.sliceString = (from: number, to?: number, lineSep?: string) => {
    const text = slice(from, to, lineSep);
    counter.chars += text.length;
    return text;
  };
  return counter;
}

const longestLine = 120;

describe("reading around the cursor in a document without blank lines", () => {
  const lines = denseLines(20000);

  it("finds the formula at the cursor reading only the lines near it", () => {
    const doc = Text.of(lines);
    const line = doc.line(10000);
    const pos = line.from + line.text.indexOf("+");
    const reads = countReads(doc);
    const region = findMathAt(doc, pos, () => []);
    expect(region?.tex).toBe("\\alpha_{9997} + \\beta^2");
    expect(reads.chars).toBeLessThan(2 * (paragraphReach + 1) * longestLine);
  });

  it("finds a formula opened on an earlier line of the paragraph", () => {
    const doc = Text.of(["Before $a +", "b + c", "d +"]);
    expect(findMathAt(doc, doc.length, () => [])).toMatchObject({ from: 7, tex: "a +\nb + c\nd +" });
  });

  it("answers the completion's context after an edit without reading the document from its start", () => {
    let state = EditorState.create({ doc: lines.join("\n"), extensions: environmentIndex });
    latexContextAt(state, state.doc.line(10000).from);
    const at = state.doc.line(10000).from + 5;
    state = state.update({ changes: { from: at, insert: "x" } }).state;
    const reads = countReads(state.doc);
    const context = latexContextAt(state, at + 1);
    expect(context.region).toBe("body");
    expect(environmentsAt(state, at + 1).stack.map((env) => env.name)).toEqual(["document"]);
    expect(reads.chars).toBeLessThan(50 * 1024);
  });
});
