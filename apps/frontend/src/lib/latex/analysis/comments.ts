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
  if (!text.includes("%")) return text;
  return text
    .split("\n")
    .map((line) => {
      const start = findCommentStart(line);
      return start < 0 ? line : line.slice(0, start) + " ".repeat(line.length - start);
    })
    .join("\n");
}
