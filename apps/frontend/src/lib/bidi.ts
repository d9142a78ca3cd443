// Text direction of plain texts that may mix right-to-left scripts with others.

// Hebrew, Arabic, Syriac, Thaana, NKo and the Arabic presentation forms.
const rightToLeftClass = String.raw`\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc`;

/** Matches a character of a right-to-left script. */
export const rightToLeftChar = new RegExp(`[${rightToLeftClass}]`);

const rightToLeftRun = new RegExp(`[${rightToLeftClass}]+(?:\\s+[${rightToLeftClass}]+)*`, "g");
const letters = /\p{L}/gu;

/** The direction most of the text's letters read in: "rtl" when right-to-left letters are the
 * majority, else "ltr" (also for a text without letters). */
export function mainDirection(text: string): "ltr" | "rtl" {
  let rtl = 0;
  let all = 0;
  for (const [letter] of text.matchAll(letters)) {
    all++;
    if (rightToLeftChar.test(letter)) rtl++;
  }
  return rtl * 2 > all ? "rtl" : "ltr";
}

export interface DirectionRun {
  text: string;
  /** Set for a run of right-to-left words inside a text that mostly reads left to right. */
  rtl: boolean;
}

/**
 * The text cut into runs: in a text that mostly reads left to right, each stretch of
 * right-to-left words (with the spaces between them) is a run of its own, so that it can be
 * isolated and the punctuation around it keeps its place; a text that mostly reads right to left
 * is one run.
 */
export function directionRuns(text: string): DirectionRun[] {
  if (mainDirection(text) === "rtl") return [{ text, rtl: false }];
  const runs: DirectionRun[] = [];
  let at = 0;
  for (const match of text.matchAll(rightToLeftRun)) {
    if (match.index > at) runs.push({ text: text.slice(at, match.index), rtl: false });
    runs.push({ text: match[0], rtl: true });
    at = match.index + match[0].length;
  }
  if (at < text.length || runs.length === 0) runs.push({ text: text.slice(at), rtl: false });
  return runs;
}
