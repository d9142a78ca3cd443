// The arrows pressed and held through an editor whose lines read as the page would read them
// (jsdom lays out nothing, so a line holding Arabic letters is taken to read right to left).
import { afterEach, describe, expect, it } from "vitest";
import { defaultKeymap } from "@codemirror/commands";
import { EditorSelection, EditorState } from "@codemirror/state";
import { Direction, EditorView, keymap, runScopeHandlers } from "@codemirror/view";
import { rightToLeftChar } from "../../lib/bidi";
import { lineHasOwnDirection, lineMotion } from "./lineMotion";

const arabic = "نص عربي";
const lines = ["\\begin{document}", arabic, "", arabic, "\\end{document}", ""];
const text = lines.join("\n");

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((view) => view.destroy()));

/** An editor on `text` with the cursor at `at`, its lines' directions as dir="auto" gives them. */
function editorAt(at: number): EditorView {
  const state = EditorState.create({
    doc: text,
    selection: EditorSelection.cursor(at),
    extensions: [lineMotion, keymap.of(defaultKeymap)],
  });
  const view = new EditorView({ state, parent: document.body });
  view.textDirectionAt = (pos) => (rightToLeftChar.test(view.state.doc.lineAt(pos).text) ? Direction.RTL : Direction.LTR);
  views.push(view);
  return view;
}

/** Presses `key` (a repeat press when `held`) and answers where the cursor is, as "line:offset". */
function press(view: EditorView, key: "ArrowLeft" | "ArrowRight", held: boolean): string {
  runScopeHandlers(view, new KeyboardEvent("keydown", { key, repeat: held }), "editor");
  const { head } = view.state.selection.main;
  const line = view.state.doc.lineAt(head);
  return `${line.number - 1}:${head - line.from}`;
}

const place = (line: number, offset: number) => lineStart(line) + offset;
const lineStart = (line: number) => lines.slice(0, line).reduce((sum, l) => sum + l.length + 1, 0);
const docEnd = text.length;

describe("arrow keys held and pressed", () => {
  it.each([
    {
      name: "← held from the last Arabic paragraph runs through the closing line to the end, and no further",
      from: place(3, arabic.length),
      key: "ArrowLeft",
      presses: 18,
      last: ["4:14", "5:0", "5:0", "5:0"],
    },
    {
      name: "→ held from the first Arabic line runs back through the opening line to the start, and no further",
      from: place(1, 0),
      key: "ArrowRight",
      presses: 19,
      last: ["0:1", "0:0", "0:0", "0:0"],
    },
  ] as const)("$name", ({ from, key, presses, last }) => {
    const view = editorAt(from);
    const visited = [press(view, key, false)];
    for (let n = 1; n < presses; n++) visited.push(press(view, key, true));
    expect(visited.slice(-last.length)).toEqual(last);
  });

  it("a fresh press after a held run moves as its line reads", () => {
    const view = editorAt(place(3, arabic.length));
    expect([press(view, "ArrowLeft", false), press(view, "ArrowLeft", true), press(view, "ArrowLeft", true)]).toEqual([
      "4:0",
      "4:1",
      "4:2",
    ]);
    // Let go inside "\end{document}", a left-to-right line: ← now goes left, → right.
    expect([press(view, "ArrowLeft", false), press(view, "ArrowLeft", false), press(view, "ArrowRight", false)]).toEqual([
      "4:1",
      "4:0",
      "4:1",
    ]);
  });

  it("fresh presses run through a blank line the way they came, and turn at the document's end", () => {
    const view = editorAt(place(1, arabic.length));
    expect([press(view, "ArrowLeft", false), press(view, "ArrowLeft", false)]).toEqual(["2:0", "3:0"]);
    // ← held to the blank last line, then pressed again: it has nowhere on to go, so it moves as
    // that line reads (left to right).
    const toEnd = editorAt(place(3, arabic.length));
    press(toEnd, "ArrowLeft", false);
    for (let n = 0; n < 16; n++) press(toEnd, "ArrowLeft", true);
    expect(toEnd.state.selection.main.head).toBe(docEnd);
    expect(press(toEnd, "ArrowLeft", false)).toBe("4:14");
  });
});

describe("lines with a direction of their own", () => {
  it.each([
    ["", false],
    ["\\maketitle", false],
    ["\\\\ 12 $x$ {}", false],
    ["\\end{document}", true],
    [arabic, true],
    ["\\section{مقدمة}", true],
  ])("%j: %s", (line, own) => {
    expect(lineHasOwnDirection(line)).toBe(own);
  });
});
