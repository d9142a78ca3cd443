// The template syntax of every text the interface inserts, and its one translation into the
// editor's snippet syntax. In a template `${}` is an empty field and `${text}` a field holding
// `text` (`#{` opens a field too, and `${2:text}` holds `text`); equal non-empty texts are one
// field. Everything else is literal, braces and backslashes included.
import { pickedCompletion, snippet, type Completion } from "@codemirror/autocomplete";
import { Transaction, type ChangeSpec, type TransactionSpec } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";

export type TemplatePart = { field: false; text: string } | { field: true; text: string };

/** Where the field opening at `start` (`${` or `#{`) ends, after its "}", or -1 when it does not close. */
function fieldEnd(template: string, start: number): number {
  let depth = 0;
  for (let i = start + 2; i < template.length; i++) {
    const ch = template[i];
    if (ch === "\n" || ch === "\r") return -1;
    if (ch === "\\") i++;
    else if (ch === "{") depth++;
    else if (ch === "}") {
      if (depth === 0) return i + 1;
      depth--;
    }
  }
  return -1;
}

/** The template as literal texts and fields, in order; adjacent literal texts are joined. */
export function parseTemplate(template: string): TemplatePart[] {
  const parts: TemplatePart[] = [];
  const addText = (text: string) => {
    if (text === "") return;
    const last = parts[parts.length - 1];
    if (last !== undefined && !last.field) last.text += text;
    else parts.push({ field: false, text });
  };
  let literalFrom = 0;
  for (let i = 0; i < template.length; i++) {
    if ((template[i] !== "$" && template[i] !== "#") || template[i + 1] !== "{") continue;
    const end = fieldEnd(template, i);
    if (end < 0) continue;
    addText(template.slice(literalFrom, i));
    // `${2:text}` holds `text`; a bare `${2}` holds "2".
    parts.push({ field: true, text: template.slice(i + 2, end - 1).replace(/^\d+:/, "") });
    literalFrom = end;
    i = end - 1;
  }
  addText(template.slice(literalFrom));
  return parts;
}

/** Literal text for a template: it reaches the document exactly as given, whatever it holds. */
export function templateText(text: string): TemplatePart {
  return { field: false, text };
}

export function hasField(parts: readonly TemplatePart[]): boolean {
  return parts.some((part) => part.field);
}

/** Two characters that `text` does not hold, to carry literal braces past the snippet parser. */
function standIns(text: string): [string, string] {
  const free: string[] = [];
  for (let code = 0xe000; free.length < 2; code++) {
    const ch = String.fromCharCode(code);
    if (!text.includes(ch)) free.push(ch);
  }
  return [free[0], free[1]];
}

/** The transaction with the stand-ins in its inserted text turned back into braces (same lengths). */
function withBraces(tr: Transaction, open: string, close: string): TransactionSpec {
  const changes: ChangeSpec[] = [];
  tr.changes.iterChanges((from, to, _fromB, _toB, inserted) => {
    changes.push({ from, to, insert: inserted.toString().replaceAll(open, "{").replaceAll(close, "}") });
  });
  const annotations = [];
  const picked = tr.annotation(pickedCompletion);
  if (picked !== undefined) annotations.push(pickedCompletion.of(picked));
  const userEvent = tr.annotation(Transaction.userEvent);
  if (userEvent !== undefined) annotations.push(Transaction.userEvent.of(userEvent));
  return { changes, selection: tr.selection, effects: tr.effects, scrollIntoView: tr.scrollIntoView, annotations };
}

export type SnippetCommand = (view: EditorView, completion: Completion | null, from: number, to: number) => void;

/**
 * The editor's snippet command for a template: fields to Tab through, everything else exactly
 * as written. The editor's own syntax reads a bare number as a field's rank and a backslash
 * before a brace as an escape, and it loses count of field positions after several escapes on
 * one line; so fields are numbered in text order (a field holding "2" keeps it), and literal
 * braces travel as stand-in characters that the inserting transaction turns back into braces.
 */
export function templateSnippet(template: string | readonly TemplatePart[]): SnippetCommand {
  const parts = typeof template === "string" ? parseTemplate(template) : template;
  const [open, close] = standIns(parts.map((part) => part.text).join(""));
  const hide = (text: string) => text.replaceAll("{", open).replaceAll("}", close);
  const numbers = new Map<string, number>();
  let next = 1;
  let source = "";
  for (const part of parts) {
    if (!part.field) {
      source += hide(part.text);
    } else if (part.text === "") {
      source += "${" + next++ + "}";
    } else {
      let number = numbers.get(part.text);
      if (number === undefined) numbers.set(part.text, (number = next++));
      source += "${" + number + ":" + hide(part.text) + "}";
    }
  }
  const insert = snippet(source);
  return (view, completion, from, to) => {
    const target = { state: view.state, dispatch: (tr: Transaction) => view.dispatch(withBraces(tr, open, close)) };
    insert(target, completion, from, to);
  };
}

/** The template with every field replaced by `shown` of its text. */
export function templateWith(template: string, shown: (fieldText: string) => string): string {
  return parseTemplate(template)
    .map((part) => (part.field ? shown(part.text) : part.text))
    .join("");
}

