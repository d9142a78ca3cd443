// Arrow keys across right-to-left paragraphs separated by blank lines, pressed and held as real
// keys in the real program: the cursor keeps going the way it went and runs through the blank
// line into the next paragraph instead of bouncing between the paragraph's end and the blank line.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { openFile, screenshot, startWithProject, waitFor } from "../lib/app.mjs";
import { caret, heldRun, holdKey, placesFrom, placesText, runSettled } from "../lib/heldKeys.mjs";

const paragraph = "هذه فقرة عربية قصيرة";
const lines = ["\\documentclass{article}", "\\begin{document}", paragraph, "", paragraph, "", "\\end{document}", ""];
const first = 2; // the first Arabic paragraph; a blank line, the second paragraph, a blank line follow

// An Arabic paragraph between blank lines next to left-to-right lines: LaTeX markup in one file,
// English in the other. `at` is the paragraph's line.
const beside = [
  { file: "markup.tex", lines: ["\\documentclass{article}", "\\begin{document}", "", paragraph, "", "\\end{document}"], at: 3 },
  { file: "english.tex", lines: ["Some English words here.", "", paragraph, "", "More English words here."], at: 2 },
];

async function press(browser, key, times) {
  const visited = [];
  for (let n = 0; n < times; n++) {
    await browser.keys(key);
    visited.push(await caret(browser));
  }
  return visited;
}

describe("arrows across blank lines beside right-to-left paragraphs", () => {
  let app;
  let close;

  before(async () => {
    const files = { "main.tex": lines.join("\n") };
    for (const { file, lines } of beside) files[file] = lines.join("\n");
    ({ app, close } = await startWithProject(files, "vellora-bidi-blank-"));
  });

  after(async () => {
    await close?.();
  });

  async function clickLine(index) {
    const { browser } = app;
    await (await browser.$$(".cm-content .cm-line"))[index].click();
    await waitFor(async () => (await caret(browser)).line === index, { what: `the cursor on line ${index}` });
  }

  test("← from a paragraph's end runs through the blank line and on through the next paragraph", async () => {
    const { browser } = app;
    await clickLine(first);
    await browser.keys("End");
    assert.deepEqual(await caret(browser), { line: first, pos: paragraph.length });
    const visited = await press(browser, "ArrowLeft", paragraph.length + 4);
    await screenshot(browser, "bidi-blank-lines");
    const second = first + 2;
    assert.deepEqual(visited, [
      { line: first + 1, pos: 0 },
      ...[...Array(paragraph.length + 1).keys()].map((pos) => ({ line: second, pos })),
      { line: second + 1, pos: 0 },
      { line: second + 2, pos: 0 },
    ]);
  });

  test("→ from a paragraph's start runs back through the blank line and on through the paragraph above", async () => {
    const { browser } = app;
    const second = first + 2;
    await clickLine(second);
    await browser.keys("Home");
    assert.deepEqual(await caret(browser), { line: second, pos: 0 });
    const visited = await press(browser, "ArrowRight", paragraph.length + 2);
    assert.deepEqual(visited, [
      { line: first + 1, pos: 0 },
      ...[...Array(paragraph.length + 1).keys()].reverse().map((pos) => ({ line: first, pos })),
    ]);
  });

  for (const { file, lines: text, at } of beside) {
    test(`held arrows run on past the left-to-right lines beside a paragraph in ${file}`, async () => {
      const { browser } = app;
      await openFile(browser, file);

      // ← reads an Arabic line onward: through the blank line, then on through the line after it
      // to the end of the file, where it stays.
      await clickLine(at);
      await browser.keys("End");
      const onward = placesFrom(text, { line: at, pos: text[at].length }, true);
      const leftwards = await holdKey(browser, "Left", (carets) => runSettled(carets, onward), "the held ← to settle");
      assert.equal(placesText(leftwards), placesText(heldRun(onward, leftwards.length)));

      // → goes back: through the blank line above, then on back through the lines before it.
      await clickLine(at);
      await browser.keys("Home");
      const back = placesFrom(text, { line: at, pos: 0 }, false);
      const rightwards = await holdKey(browser, "Right", (carets) => runSettled(carets, back), "the held → to settle");
      assert.equal(placesText(rightwards), placesText(heldRun(back, rightwards.length)));
    });
  }
});
