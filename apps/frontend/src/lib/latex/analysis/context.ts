// What the user is writing at a position of a document.
import { listEnvironments, mathEnvironments, tabularEnvironments } from "../catalogues/environmentKinds";
import { findCommentStart, maskComments } from "./comments";
import { scanMaskedEnvironments, type EnvironmentScan, type OpenEnvironment } from "./environments";

export type DocumentRegion = "preamble" | "body" | "unknown";

export interface LatexContext {
  inComment: boolean;
  /** Outermost first. */
  openEnvironments: OpenEnvironment[];
  verbatim: string | null;
  inMath: boolean;
  inList: boolean;
  inTabular: boolean;
  region: DocumentRegion;
}

type MathDelimiter = "" | "$" | "$$" | "\\(" | "\\[";

/** Whether a masked text ends inside inline or display math opened in its last paragraph. */
export function endsInsideMathDelimiter(masked: string): boolean {
  const blank = Math.max(masked.lastIndexOf("\n\n"), masked.lastIndexOf("\n\r\n"));
  const paragraph = blank < 0 ? masked : masked.slice(blank + 1);
  let open: MathDelimiter = "";
  for (let i = 0; i < paragraph.length; i++) {
    const c = paragraph[i];
    if (c === "\\") {
      const next = paragraph[++i];
      if (open === "" && next === "(") open = "\\(";
      else if (open === "" && next === "[") open = "\\[";
      else if ((open === "\\(" && next === ")") || (open === "\\[" && next === "]")) open = "";
    } else if (c === "$") {
      const token = paragraph[i + 1] === "$" ? "$$" : "$";
      if (token === "$$") i++;
      if (open === "") open = token;
      else if (open === "$" || (open === "$$" && token === "$$")) open = "";
    }
  }
  return open !== "";
}

const documentBegin = /\\begin\s*\{document\}/;

/** Position of the backslash of the first \begin{document} of a masked text, or -1. */
export function documentStart(masked: string): number {
  return masked.search(documentBegin);
}

export function analyzeContext(doc: string, pos: number): LatexContext {
  const lineStart = doc.lastIndexOf("\n", pos - 1) + 1;
  const inComment = findCommentStart(doc.slice(lineStart, pos)) >= 0;
  const masked = maskComments(doc);
  const before = masked.slice(0, pos);
  const start = documentStart(masked);
  const region: DocumentRegion = start < 0 ? "unknown" : pos <= start ? "preamble" : "body";
  return contextFrom(scanMaskedEnvironments(before), before, inComment, region);
}

/**
 * The context from its parts: the environment scan of the text before the position, that text
 * with comments masked (its last paragraph is enough), whether the position is in a comment,
 * and the region.
 */
export function contextFrom(
  { stack, verbatim }: EnvironmentScan,
  maskedBefore: string,
  inComment: boolean,
  region: DocumentRegion,
): LatexContext {
  const inMath =
    verbatim === null && (stack.some((env) => mathEnvironments.has(env.name)) || endsInsideMathDelimiter(maskedBefore));
  const inList = stack.some((env) => listEnvironments.has(env.name));
  let inTabular = false;
  for (let i = stack.length - 1; i >= 0; i--) {
    const name = stack[i].name;
    if (tabularEnvironments.has(name)) {
      inTabular = true;
      break;
    }
    if (listEnvironments.has(name)) break;
  }
  return { inComment, openEnvironments: stack, verbatim, inMath, inList, inTabular, region };
}
