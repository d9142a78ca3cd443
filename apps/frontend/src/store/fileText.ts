// The open file's text as the store holds it. The editor hands over its document itself, not a
// string: copying a long file into a string at every keystroke costs more than the keystroke.
// The string is made when someone reads it (save, compile, sync), once per version of the text.
//
// Two texts that differ only in how their lines end hold the same text: the editor splits lines
// at CR LF, CR and LF alike and gives them back joined by LF, so a file written with CR LF, or
// with both kinds, comes back from the editor unchanged in every other way and must not count
// as edited.

/** A text that can be read out as a string, such as the editor's document. Its `length` counts
 * each line end as one character, as the editor's document does. */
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

// The last strings brought to LF line ends: the saved text is compared with every new version of
// the editor's text, and is done once, not at every keystroke.
const lineFeedForms = new Map<string, string>();
const rememberedForms = 2;

/** The text with every CR LF and lone CR written as LF. */
function lineFeedForm(text: string): string {
  if (!text.includes("\r")) return text;
  let form = lineFeedForms.get(text);
  if (form === undefined) {
    form = text.replace(/\r\n?/g, "\n");
    if (lineFeedForms.size >= rememberedForms) lineFeedForms.delete(lineFeedForms.keys().next().value as string);
    lineFeedForms.set(text, form);
  }
  return form;
}

/** The length with each line end counted as one character. */
function lineFeedLength(content: FileContent): number {
  return typeof content === "string" ? lineFeedForm(content).length : content.length;
}

// The last comparison: the store asks again at every change of any field, mostly about the same
// two texts.
let last: { a: FileContent; b: FileContent; same: boolean } | undefined;

/** True when both hold the same text, line ends aside; reads them out only when their lengths
 * agree. */
export function sameText(a: FileContent, b: FileContent): boolean {
  if (a === b) return true;
  if (last !== undefined && last.a === a && last.b === b) return last.same;
  if (a.length === b.length && textOf(a) === textOf(b)) return true;
  const same = lineFeedLength(a) === lineFeedLength(b) && lineFeedForm(textOf(a)) === lineFeedForm(textOf(b));
  last = { a, b, same };
  return same;
}
