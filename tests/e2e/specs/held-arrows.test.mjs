// Arrow keys held down in the real window (the X server's own key repeat) at the ends of an Arabic
// and an English document: a held arrow runs to the document's end or start and stays there, and
// once it is let go, a fresh press moves the way its line reads.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { openFile, screenshot, startWithProject, waitFor } from "../lib/app.mjs";
import { caret, heldRun, holdKey, placesFrom, placesText, runSettled } from "../lib/heldKeys.mjs";

const paragraphLine = 2;
const closingLine = 3;
const documentLines = (paragraph) => [
  "\\documentclass{article}",
  "\\begin{document}",
  paragraph,
  "% closing words in English",
  "\\end{document}",
  "",
];
const documents = [
  { name: "an Arabic document", file: "main.tex", lines: documentLines("هذه فقرة عربية قصيرة"), rtl: true },
  { name: "an English document", file: "english.tex", lines: documentLines("A short English paragraph"), rtl: false },
];

describe("arrows held to the ends of a document", () => {
  let app;
  let close;

  before(async () => {
    const files = Object.fromEntries(documents.map(({ file, lines }) => [file, lines.join("\n")]));
    ({ app, close } = await startWithProject(files, "vellora-held-arrows-"));
  });

  after(async () => {
    await close?.();
  });

  /** Puts the cursor at the logical start of the paragraph of `file`. */
  async function atParagraphStart(file) {
    const { browser } = app;
    await openFile(browser, file);
    await (await browser.$$(".cm-content .cm-line"))[paragraphLine].click();
    await waitFor(async () => (await caret(browser)).line === paragraphLine, { what: "the cursor on the paragraph" });
    await browser.keys("Home");
    assert.deepEqual(await caret(browser), { line: paragraphLine, pos: 0 });
  }

  // In an Arabic paragraph ← reads on and → reads back; a held arrow keeps the way its first
  // press took, through the left-to-right lines after and before the paragraph.
  const runs = documents.flatMap((doc) =>
    ["Left", "Right"].map((key) => ({ ...doc, key, forward: (key === "Left") === doc.rtl })),
  );
  for (const { name, file, lines, key, forward } of runs) {
    const end = forward ? "end" : "start";
    test(`${key === "Left" ? "←" : "→"} held from the paragraph of ${name} runs to its ${end} and stays`, async () => {
      const { browser } = app;
      await atParagraphStart(file);
      const path = placesFrom(lines, { line: paragraphLine, pos: 0 }, forward);
      const visited = await holdKey(browser, key, (carets) => runSettled(carets, path), `the cursor to stay at the ${end}`);
      await screenshot(browser, `held-arrows-${file}-${key}`);
      assert.equal(placesText(visited), placesText(heldRun(path, visited.length)));
      assert.ok(visited.length > path.length, "the key was still repeating at the " + end);
      assert.equal(visited[0].repeat, false);
    });
  }

  test("after a held ← has carried the cursor into a left-to-right line, fresh presses move as that line reads", async () => {
    const { browser } = app;
    const { file, lines } = documents[0];
    await atParagraphStart(file);
    await holdKey(
      browser,
      "Left",
      (carets) => carets.some(({ line, pos }) => line === closingLine && pos >= 2),
      "the held ← to reach the closing line",
    );
    const released = await caret(browser);
    assert.ok(released.line === closingLine || released.line === closingLine + 1, `let go on a left-to-right line, at ${placesText([released])}`);
    const [before] = placesFrom(lines, released, false);
    const fresh = [];
    for (const key of ["ArrowLeft", "ArrowRight", "ArrowLeft"]) {
      await browser.keys(key);
      fresh.push(await caret(browser));
    }
    assert.equal(placesText(fresh), placesText([before, released, before]));
  });
});
