import { Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { isUnsaved, sameText } from ".";

/** The editor's document of a text, as the editor makes it: lines split at CR LF, CR and LF. */
const doc = (text: string) => Text.of(text.split(/\r\n?|\n/));

describe("sameText: the unsaved comparison sets line ends aside", () => {
  const cases: [string, string, string, boolean][] = [
    ["equal", "a\nb\n", "a\nb\n", true],
    ["CR LF against LF", "a\r\nb\r\n", "a\nb\n", true],
    ["mixed against LF", "a\r\nb\nc\r\n", "a\nb\nc\n", true],
    ["mixed both ways, same length", "a\r\nb\n", "a\nb\r\n", true],
    ["lone CR against LF", "a\rb", "a\nb", true],
    ["a character changed", "a\r\nb\r\n", "a\nc\n", false],
    ["a line end added", "a\r\nb", "a\nb\n", false],
    ["a line end more at the end, same raw length", "a\r\n", "a\n\n", false],
    ["a blank line removed", "a\r\n\r\nb", "a\nb", false],
  ];
  it.each(cases)("%s", (_label, read, edited, same) => {
    expect(sameText(edited, read)).toBe(same);
    expect(sameText(read, edited)).toBe(same);
    // The editor hands over its document, never a string.
    expect(sameText(doc(edited), read)).toBe(same);
    expect(sameText(read, doc(edited))).toBe(same);
  });

  it("a CR LF file opened, touched and typed back is saved; an edit is unsaved", () => {
    const read = "\\documentclass{article}\r\n\\begin{document}\r\nHello\r\n\\end{document}\r\n";
    const state = { currentFile: "/p/main.tex", savedContent: read, fileContent: doc(read) };
    expect(isUnsaved(state)).toBe(false);
    // Asked again for the same pair (every change of the store asks), the answer holds.
    expect(isUnsaved(state)).toBe(false);
    const typed = doc(read).replace(32, 32, Text.of(["x"]));
    expect(isUnsaved({ ...state, fileContent: typed })).toBe(true);
    expect(isUnsaved({ ...state, fileContent: typed.replace(32, 33, Text.empty) })).toBe(false);
    // The saved text changes with each save; an earlier answer is not reused for a new pair.
    expect(isUnsaved({ ...state, savedContent: read.replace("Hello", "Hallo") })).toBe(true);
  });
});
