// Which environments are open at a point of a document.
import { verbatimEnvironments } from "../catalogues/environmentKinds";
import { maskComments } from "./comments";

export interface OpenEnvironment {
  /** Environment name, trimmed. */
  name: string;
  /** Position of the backslash of its \begin. */
  from: number;
}

export interface EnvironmentScan {
  /** Open environments, outermost first. */
  stack: OpenEnvironment[];
  /** Name of the verbatim block the end of the text is inside, or null. */
  verbatim: string | null;
}

/** A fresh global matcher of \begin{…} and \end{…}; group 1 the keyword, group 2 the raw name. */
export function environmentPattern(): RegExp {
  return /\\(begin|end)\s*\{([^{}\n]*)\}/g;
}

/**
 * Scans a text whose comments are already masked. To go on from an earlier scan, give its
 * result as `from`, the text's position in the document as `offset` (positions in the answer
 * are document positions) and where in the text to start looking as `startAt`.
 */
export function scanMaskedEnvironments(
  masked: string,
  from?: EnvironmentScan,
  offset = 0,
  startAt = 0,
): EnvironmentScan {
  const stack: OpenEnvironment[] = from ? [...from.stack] : [];
  let verbatim: string | null = from ? from.verbatim : null;
  const pattern = environmentPattern();
  pattern.lastIndex = startAt;
  for (let match = pattern.exec(masked); match !== null; match = pattern.exec(masked)) {
    const name = match[2].trim();
    const begins = match[1] === "begin";
    if (verbatim !== null) {
      if (!begins && name === verbatim) {
        stack.pop();
        verbatim = null;
      }
      continue;
    }
    if (begins) {
      stack.push({ name, from: offset + match.index });
      if (verbatimEnvironments.has(name)) verbatim = name;
      continue;
    }
    for (let i = stack.length - 1; i >= 0; i--) {
      if (stack[i].name === name) {
        stack.length = i;
        break;
      }
    }
  }
  return { stack, verbatim };
}

/** Open environments and verbatim block at the end of `text`. */
export function scanEnvironments(text: string): EnvironmentScan {
  return scanMaskedEnvironments(maskComments(text));
}

/** With `from`…`to` blanked, the document closes `name` more often than it opens it. */
export function hasUnmatchedEnd(doc: string, name: string, from: number, to: number): boolean {
  const blanked = doc.slice(0, from) + " ".repeat(Math.max(0, to - from)) + doc.slice(to);
  let balance = 0;
  for (const match of maskComments(blanked).matchAll(environmentPattern())) {
    if (match[2].trim() === name) balance += match[1] === "begin" ? 1 : -1;
  }
  return balance < 0;
}
