// The open file's text as the store holds it. The editor hands over its document itself, not a
// string: copying a long file into a string at every keystroke costs more than the keystroke.
// The string is made when someone reads it (save, compile, sync), once per version of the text.

/** A text that can be read out as a string, such as the editor's document. */
export interface DocumentText {
  readonly length: number;
  toString(): string;
}

/** A file's text: a string, or a document that gives one when asked. */
export type FileContent = string | DocumentText;

const strings = new WeakMap<DocumentText, string>();

/** The text as a string; a document is read out once and remembered. */
export function textOf(content: FileContent): string {
  if (typeof content === "string") return content;
  let text = strings.get(content);
  if (text === undefined) {
    text = content.toString();
    strings.set(content, text);
  }
  return text;
}

/** True when both hold the same text; reads them out only when their lengths agree. */
export function sameText(a: FileContent, b: FileContent): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  return textOf(a) === textOf(b);
}
