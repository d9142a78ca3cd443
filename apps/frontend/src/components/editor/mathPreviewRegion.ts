// Finding the formula around the cursor: an open math environment, else a delimited formula
// in the cursor's paragraph. It reads the editor's document in place, around the cursor only;
// which environments are open comes from the caller.
import { Text } from "@codemirror/state";
import { maskComments, scanEnvironments, type OpenEnvironment } from "../../lib/latex/analysis";

export interface MathRegion {
  /** The backslash of `\begin` or the opening delimiter. */
  from: number;
  /** After the `\end` group or the closing delimiter; the cursor when the formula is not closed. */
  to: number;
  tex: string;
  display: boolean;
}

const aligned = (body: string) => `\\begin{aligned}${body}\\end{aligned}`;
const gathered = (body: string) => `\\begin{gathered}${body}\\end{gathered}`;
// eqnarray's `a &=& b` is `a &= b` in an aligned block.
const eqnarray = (body: string) => aligned(body.replace(/&\s*(=|<|>|\\[a-z]+)\s*&/g, "&$1"));

/** How the body of each math environment that can be drawn becomes TeX KaTeX draws. */
const wrappers: Record<string, (body: string) => string> = {};
for (const name of ["equation", "equation*", "displaymath", "math"]) wrappers[name] = (body) => body;
for (const name of ["align", "align*", "flalign", "flalign*"]) wrappers[name] = aligned;
for (const name of ["eqnarray", "eqnarray*"]) wrappers[name] = eqnarray;
for (const name of ["gather", "gather*", "multline", "multline*"]) wrappers[name] = gathered;

/** Drops what only numbers or labels an equation; KaTeX has no use for it. */
function clean(tex: string): string {
  return tex
    .replace(/\\label\s*\{[^{}]*\}/g, "")
    .replace(/\\(?:nonumber|notag)(?![A-Za-z])/g, "")
    .trim();
}

/** Where `needle` first occurs in `doc` at or after `from`, or -1. */
function indexIn(doc: Text, needle: string, from: number): number {
  let carry = "";
  let carryStart = from;
  for (const chunks = doc.iterRange(from); !chunks.next().done; ) {
    const text = carry + chunks.value;
    const at = text.indexOf(needle);
    if (at >= 0) return carryStart + at;
    const keep = Math.min(text.length, needle.length - 1);
    carryStart += text.length - keep;
    carry = text.slice(text.length - keep);
  }
  return -1;
}

/** Open environments at a position, outermost first. */
export type OpenEnvironmentsAt = (pos: number) => OpenEnvironment[];

function environmentRegion(doc: Text, pos: number, openAt: OpenEnvironmentsAt): MathRegion | null {
  const stack = openAt(pos);
  for (let i = stack.length - 1; i >= 0; i--) {
    const { name, from } = stack[i];
    const wrap = wrappers[name];
    if (wrap === undefined) continue;
    const bodyStart = Math.min(indexIn(doc, "}", from) + 1, pos);
    const end = `\\end{${name}}`;
    const endAt = indexIn(doc, end, pos);
    const bodyEnd = endAt >= 0 ? endAt : pos;
    return {
      from,
      to: endAt >= 0 ? endAt + end.length : pos,
      tex: wrap(clean(maskComments(doc.sliceString(bodyStart, bodyEnd)))),
      display: true,
    };
  }
  return null;
}

interface OpenDelimiter {
  kind: "$" | "$$" | "\\(" | "\\[";
  at: number;
  length: number;
}

/**
 * How many lines before and after the cursor's line a formula is looked for. A delimited formula
 * cannot cross a blank line, but a document without blank lines would otherwise be read whole at
 * every keystroke; no inline formula runs this long, and one that did would only lose its preview.
 */
export const paragraphReach = 100;

/** The paragraph around `pos`: from the last empty line that starts at or before it (one that
 * has a line after it), to the line break before the first blank line after it; at most
 * `paragraphReach` lines each way, cut at a line start and a line end. */
function paragraphAround(doc: Text, pos: number): { start: number; end: number } {
  const here = doc.lineAt(pos);
  const first = Math.max(1, here.number - paragraphReach);
  let start = doc.line(first).from;
  for (let n = here.number; n > first; n--) {
    const line = doc.line(n);
    if (n < doc.lines && (line.text === "" || line.text === "\r")) {
      start = line.from;
      break;
    }
  }
  const last = Math.min(doc.lines, here.number + paragraphReach);
  let end = last === doc.lines ? doc.length : doc.line(last).to;
  for (let n = here.number; n + 1 < doc.lines && n < last; n++) {
    if (/^[ \t\r]*$/.test(doc.line(n + 1).text)) {
      end = doc.line(n).to;
      break;
    }
  }
  return { start, end };
}

function paragraphRegion(doc: Text, pos: number): MathRegion | null {
  const { start, end } = paragraphAround(doc, pos);
  const text = maskComments(doc.sliceString(start, end));
  const display = (kind: OpenDelimiter["kind"]) => kind === "$$" || kind === "\\[";

  let open: OpenDelimiter | null = null;
  let i = 0;
  while (i < text.length) {
    const ch = text[i];
    let closing = 0;
    if (ch === "\\") {
      const next = text[i + 1];
      if (open === null && (next === "(" || next === "[")) open = { kind: next === "(" ? "\\(" : "\\[", at: i, length: 2 };
      else if ((open?.kind === "\\(" && next === ")") || (open?.kind === "\\[" && next === "]")) closing = 2;
      if (closing === 0) {
        i += 2;
        continue;
      }
    } else if (ch === "$") {
      if (open === null) {
        open = text[i + 1] === "$" ? { kind: "$$", at: i, length: 2 } : { kind: "$", at: i, length: 1 };
        i += open.length;
        continue;
      }
      if (open.kind === "$$" && text[i + 1] === "$") closing = 2;
      else if (open.kind === "$") closing = 1;
      if (closing === 0) {
        i += 1;
        continue;
      }
    } else {
      i += 1;
      continue;
    }
    // A closing delimiter of `closing` characters at i.
    const from = start + open!.at;
    const to = start + i + closing;
    if (from < pos && pos < to) {
      return { from, to, tex: clean(text.slice(open!.at + open!.length, i)), display: display(open!.kind) };
    }
    open = null;
    i += closing;
  }
  if (open !== null && start + open.at + open.length <= pos) {
    return {
      from: start + open.at,
      to: pos,
      tex: clean(text.slice(open.at + open.length, pos - start)),
      display: display(open.kind),
    };
  }
  return null;
}

/** The formula that the cursor at `pos` of the editor's document stands in, or null. */
export function findMathAt(doc: Text, pos: number, openAt: OpenEnvironmentsAt): MathRegion | null {
  return environmentRegion(doc, pos, openAt) ?? paragraphRegion(doc, pos);
}

/** The formula the cursor at `pos` stands in, or null. */
export function findMathAtCursor(doc: string, pos: number): MathRegion | null {
  return findMathAt(Text.of(doc.split("\n")), pos, (at) => scanEnvironments(doc.slice(0, at)).stack);
}
