// Cursor keys on lines that mix right-to-left text with LaTeX. The editor's own motion is
// visual, and where a left-to-right LaTeX island meets right-to-left text it skips positions,
// stalls and, on End, stops inside the line (before "$\gamma$" in "نص $\gamma$"). Here the
// arrows step one character at a time in the line's reading order (the arrow that points the
// way the line reads moves forward), and Home and End go to the logical start and end of the
// row. On lines without right-to-left text this is what the editor's own motion does, and Home
// and End keep its handling of wrapped rows there.
//
// A held arrow (the key's repeat presses) goes on the way its first press took, so it never
// turns back: not at a blank line, and not where a paragraph meets a line of the other direction
// (that line's own direction would send the cursor back into the paragraph it just left). It
// stops at the document's end or start. A fresh press moves as its line reads, except on a line
// with no direction of its own (blank, or only digits, punctuation and markup), where the same
// arrow pressed again goes on the way it went, so tapping an arrow runs through blank lines too.
import {
  cursorCharBackwardLogical,
  cursorCharForwardLogical,
  cursorLineBoundaryBackward,
  cursorLineBoundaryForward,
  selectCharBackwardLogical,
  selectCharForwardLogical,
  selectLineBoundaryBackward,
  selectLineBoundaryForward,
} from "@codemirror/commands";
import { EditorSelection, Prec, type Extension, type SelectionRange, type Text } from "@codemirror/state";
import { Direction, EditorView, keymap, type Command } from "@codemirror/view";
import { rightToLeftChar } from "../../lib/bidi";
import { latexTokenRanges } from "./rtl";


function lineHoldsRightToLeft(view: EditorView, pos: number): boolean {
  return rightToLeftChar.test(view.state.doc.lineAt(pos).text);
}

/** What the last arrow press did in a view: which arrow, which way it went and what it left. */
interface ArrowMove {
  side: "left" | "right";
  forward: boolean;
  after: EditorSelection;
  doc: Text;
}
const lastArrowMove = new WeakMap<EditorView, ArrowMove>();

// A letter of any script: the strong characters that give a line under dir="auto" its direction.
const letter = /\p{L}/u;

/** Whether the line's text outside its LaTeX markup (which is isolated and does not count)
 * holds a letter, so that the line has a direction of its own. */
export function lineHasOwnDirection(text: string): boolean {
  let outside = "";
  let at = 0;
  for (const token of latexTokenRanges(text)) {
    outside += text.slice(at, token.from);
    at = token.to;
  }
  return letter.test(outside + text.slice(at));
}

/** The arrow pointing `side` moves forward on a right-to-left line when it points left. The same
 * arrow pressed again where it left the cursor, in an unchanged text, goes on the way it went
 * while it is held, or on a line without a direction of its own; a fresh press that finds that
 * way blocked by the document's end moves as the line reads. The arrow is always taken: the
 * editor's own visual motion would turn a held arrow back at the document's ends. */
function moveArrow(view: EditorView, side: "left" | "right", extend: boolean, held: boolean): boolean {
  const move = (forward: boolean) =>
    forward
      ? (extend ? selectCharForwardLogical : cursorCharForwardLogical)(view)
      : (extend ? selectCharBackwardLogical : cursorCharBackwardLogical)(view);
  const { head } = view.state.selection.main;
  const last = lastArrowMove.get(view);
  const linesWay = (side === "left") === (view.textDirectionAt(head) === Direction.RTL);
  const goesOn =
    last?.side === side &&
    last.doc === view.state.doc &&
    last.after.eq(view.state.selection) &&
    (held || !lineHasOwnDirection(view.state.doc.lineAt(head).text));
  let forward = goesOn ? last.forward : linesWay;
  if (!move(forward) && !held && forward !== linesWay) {
    forward = linesWay;
    move(forward);
  }
  lastArrowMove.set(view, { side, forward, after: view.state.selection, doc: view.state.doc });
  return true;
}

/** ← and →, with or without Shift, read from the key event itself: a held key's repeat presses
 * say so there. */
function arrowKey(view: EditorView, event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.altKey || event.metaKey) return false;
  const side = event.key === "ArrowLeft" ? "left" : event.key === "ArrowRight" ? "right" : null;
  return side !== null && moveArrow(view, side, event.shiftKey, event.repeat);
}

/**
 * The logical start and end of the row (the part of a wrapped line on one screen line) that
 * holds `range`'s head. A row is a run of consecutive positions, so its ends are found by
 * asking where positions are drawn.
 */
function rowAround(view: EditorView, range: SelectionRange): { from: number; to: number } {
  const line = view.state.doc.lineAt(range.head);
  if (!view.lineWrapping) return line;
  const here = view.coordsAtPos(range.head, range.assoc || 1);
  if (here === null) return line;
  const middle = (here.top + here.bottom) / 2;
  const onRow = (pos: number, side: -1 | 1) => {
    const box = view.coordsAtPos(pos, side);
    return box !== null && box.top <= middle && box.bottom >= middle;
  };
  let low = range.head;
  let high = line.to;
  while (low < high) {
    const middlePos = (low + high + 1) >> 1;
    if (onRow(middlePos, -1)) low = middlePos;
    else high = middlePos - 1;
  }
  const to = low;
  low = line.from;
  high = range.head;
  while (low < high) {
    const middlePos = (low + high) >> 1;
    if (onRow(middlePos, 1)) high = middlePos;
    else low = middlePos + 1;
  }
  return { from: low, to };
}

/** Where Home or End takes `range`'s head: End to the row's end; Home first to the end of the
 * indentation, then to the row's start. */
function boundary(view: EditorView, range: SelectionRange, forward: boolean): SelectionRange {
  const row = rowAround(view, range);
  if (forward) return EditorSelection.cursor(row.to, -1);
  const line = view.state.doc.lineAt(range.head);
  if (row.from === line.from) {
    const indentEnd = line.from + /^\s*/.exec(line.text)![0].length;
    if (indentEnd > line.from && range.head !== indentEnd) return EditorSelection.cursor(indentEnd, 1);
  }
  return EditorSelection.cursor(row.from, 1);
}

function homeOrEnd(forward: boolean, extend: boolean): Command {
  const ownMotion = forward
    ? extend
      ? selectLineBoundaryForward
      : cursorLineBoundaryForward
    : extend
      ? selectLineBoundaryBackward
      : cursorLineBoundaryBackward;
  return (view) => {
    const { state } = view;
    if (!state.selection.ranges.some((range) => lineHoldsRightToLeft(view, range.head))) return ownMotion(view);
    const selection = EditorSelection.create(
      state.selection.ranges.map((range) => {
        const moved = boundary(view, range, forward);
        return extend ? EditorSelection.range(range.anchor, moved.head, undefined, undefined, moved.assoc) : moved;
      }),
      state.selection.mainIndex,
    );
    if (selection.eq(state.selection)) return false;
    view.dispatch(state.update({ selection, scrollIntoView: true, userEvent: "select" }));
    return true;
  };
}

export const lineMotion: Extension = Prec.high(
  keymap.of([
    { any: arrowKey },
    { key: "Home", run: homeOrEnd(false, false), shift: homeOrEnd(false, true), preventDefault: true },
    { key: "End", run: homeOrEnd(true, false), shift: homeOrEnd(true, true), preventDefault: true },
  ]),
);
