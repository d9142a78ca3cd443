// Comments of a LaTeX text: where they start and a copy of the text without them.

/** Index of the `%` that starts a comment in `line`, or -1; `\%` is a percent sign, `\\%` a comment. */
export function findCommentStart(line: string): number {
  for (let i = 0; i < line.length; i++) {
    const c = line.charCodeAt(i);
    if (c === 92 /* \ */) i++;
    else if (c === 37 /* % */) return i;
  }
  return -1;
}

/** The text with every comment (a trailing "\r" included) replaced by spaces; positions are kept. */
export function maskComments(text: string): string {
  // Only lines holding a "%" can hold a comment: look at those alone, copy the rest in one piece.
  let percent = text.indexOf("%");
  if (percent < 0) return text;
  const pieces: string[] = [];
  let copied = 0;
  while (percent >= 0) {
    const lineStart = text.lastIndexOf("\n", percent) + 1;
    let lineEnd = text.indexOf("\n", percent);
    if (lineEnd < 0) lineEnd = text.length;
    const start = findCommentStart(text.slice(lineStart, lineEnd));
    if (start >= 0) {
      pieces.push(text.slice(copied, lineStart + start), " ".repeat(lineEnd - lineStart - start));
      copied = lineEnd;
    }
    percent = text.indexOf("%", lineEnd);
  }
  pieces.push(text.slice(copied));
  return pieces.join("");
}
