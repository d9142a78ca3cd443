// Balanced brace groups.

export interface BraceGroup {
  /** Text strictly between the braces. */
  content: string;
  /** Position after the closing brace. */
  end: number;
}

/** The balanced group that opens at `pos`, or null when none opens there or it never closes. */
export function readBraceGroup(text: string, pos: number): BraceGroup | null {
  if (text[pos] !== "{") return null;
  let depth = 0;
  for (let i = pos; i < text.length; i++) {
    const c = text[i];
    if (c === "\\") i++;
    else if (c === "{") depth++;
    else if (c === "}" && --depth === 0) return { content: text.slice(pos + 1, i), end: i + 1 };
  }
  return null;
}
