// Where the editor's problem marks stand now. The marks follow the text as it is edited, while a
// compile result keeps the lines the log gave; the editor publishes here, for each file whose marks
// have moved, which reported line now sits on which line, and the Problems panel reads it so that
// a row shows, and goes to, the line its mark is on. Kept free of editor code: the panel needs
// only these numbers.
import type { CompileResult, Diagnostic } from "../../lib/types";
import { comparablePath } from "../../store";

/** The marks of one file, made for one compile result: reported line → line its mark is on now,
 * for the marks that have moved. */
export interface FileMarkLines {
  result: CompileResult | null;
  moved: ReadonlyMap<number, number>;
}

/** Per file (by comparable path). Replaced, never changed in place, so it can be a render snapshot. */
export type MarkLines = ReadonlyMap<string, FileMarkLines>;

let current: MarkLines = new Map();
const listeners = new Set<() => void>();

function sameLines(a: ReadonlyMap<number, number>, b: ReadonlyMap<number, number>): boolean {
  if (a.size !== b.size) return false;
  for (const [line, now] of a) if (b.get(line) !== now) return false;
  return true;
}

/** The editor reports where the marks of `path` stand; listeners hear only of real changes. */
export function publishMarkLines(path: string, lines: FileMarkLines): void {
  const key = comparablePath(path);
  const known = current.get(key);
  if (known && known.result === lines.result && sameLines(known.moved, lines.moved)) return;
  current = new Map(current).set(key, lines);
  for (const listener of listeners) listener();
}

export function subscribeMarkLines(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function markLines(): MarkLines {
  return current;
}

/** The line a problem is on now: where its mark has moved to in its file, else the line the log
 * gave. Marks made for another result than `result` do not count. */
export function lineNow(d: Pick<Diagnostic, "file" | "line">, result: CompileResult, lines: MarkLines): number | null {
  if (d.file === null || d.line === null) return d.line;
  const marks = lines.get(comparablePath(d.file));
  if (!marks || marks.result !== result) return d.line;
  return marks.moved.get(d.line) ?? d.line;
}
