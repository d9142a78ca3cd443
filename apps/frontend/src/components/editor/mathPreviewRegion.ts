// Finding the formula around the cursor: an open math environment, else a delimited formula
// in the cursor's paragraph.
import { maskComments, scanEnvironments } from "../../lib/latex/analysis";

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

function environmentRegion(doc: string, pos: number): MathRegion | null {
  const { stack } = scanEnvironments(doc.slice(0, pos));
  for (let i = stack.length - 1; i >= 0; i--) {
    const { name, from } = stack[i];
    const wrap = wrappers[name];
    if (wrap === undefined) continue;
    const bodyStart = Math.min(doc.indexOf("}", from) + 1, pos);
    const end = `\\end{${name}}`;
    const endAt = doc.indexOf(end, pos);
    const bodyEnd = endAt >= 0 ? endAt : pos;
    return {
      from,
      to: endAt >= 0 ? endAt + end.length : pos,
      tex: wrap(clean(maskComments(doc.slice(bodyStart, bodyEnd)))),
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

function paragraphRegion(doc: string, pos: number): MathRegion | null {
  // After the first line break of the last blank line that begins before the cursor.
  let start = 0;
  for (const blank of doc.slice(0, pos + 2).matchAll(/\n(?=\r?\n)/g)) if (blank.index < pos) start = blank.index + 1;
  const after = /\n[ \t\r]*\n/.exec(doc.slice(pos));
  const end = after ? pos + after.index : doc.length;
  const text = maskComments(doc.slice(start, end));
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

/** The formula the cursor at `pos` stands in, or null. */
export function findMathAtCursor(doc: string, pos: number): MathRegion | null {
  return environmentRegion(doc, pos) ?? paragraphRegion(doc, pos);
}
