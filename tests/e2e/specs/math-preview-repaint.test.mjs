// A letter typed inside inline math, at a person's pace, repaints the math preview's box and the
// caret's line, not the whole editor, also when the letter widens the box: what the X server sees
// drawn, counted, never timed.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { screenshot, sleep, startWithProject, waitFor } from "../lib/app.mjs";
import { startDamageMeter } from "../lib/damage.mjs";

const filler = Array.from({ length: 30 }, (_, i) => `Line ${i + 1} of words around the formula.`);
// A formula wider than the preview's hint line, so that each letter typed in it widens the box.
const mathLine = "Sum $a_1 + a_2 + a_3 + a_4 + a_5 + a_6 + a_7 + b$ here.";
const formulaStart = "a_1+a_2+a_3+a_4+a_5+a_6+a_7";
const mainFile = ["\\documentclass{article}", "\\begin{document}", ...filler.slice(0, 15), mathLine, ...filler.slice(15), "\\end{document}", ""].join(
  "\n",
);
// The preview's shadow (4 px down, 14 px of blur) is repainted this far outside its box.
const shadow = 28;

/** The boxes of the editor, the caret's line and the math preview, in page coordinates. */
const layout = (browser) =>
  browser.execute(() => {
    const box = (selector) => {
      const found = document.querySelector(selector)?.getBoundingClientRect();
      return found ? { left: found.left, top: found.top, right: found.right, bottom: found.bottom } : null;
    };
    return { editor: box(".cm-editor"), line: box(".cm-activeLine"), preview: box(".cm-tooltip.cm-math-preview") };
  });

const drawnFormula = (browser) =>
  browser.execute(() => document.querySelector(".cm-math-preview-body annotation")?.textContent.replace(/\s/g, "") ?? null);

const union = (a, b) => ({
  left: Math.min(a.left, b.left),
  top: Math.min(a.top, b.top),
  right: Math.max(a.right, b.right),
  bottom: Math.max(a.bottom, b.bottom),
});
const grown = (box, by) => ({ left: box.left - by, top: box.top - by, right: box.right + by, bottom: box.bottom + by });
const meets = (r, box) => r.x < box.right && r.x + r.width > box.left && r.y < box.bottom && r.y + r.height > box.top;
const inside = (r, box) => r.x >= box.left && r.x + r.width <= box.right && r.y >= box.top && r.y + r.height <= box.bottom;
const shown = (r) => `${r.width}x${r.height} at ${r.x},${r.y}`;

describe("the math preview's repaint", () => {
  let app;
  let close;

  before(async () => {
    ({ app, close } = await startWithProject({ "main.tex": mainFile }, "vellora-math-repaint-"));
  });

  after(async () => {
    await close?.();
  });

  test("a letter typed in a formula repaints the preview's box and the caret's line only", async () => {
    const { browser } = app;
    await (await browser.$(`//div[contains(@class, 'cm-line') and starts-with(normalize-space(.), 'Sum')]`)).click();
    await browser.keys("Home");
    for (let i = 0; i < mathLine.indexOf(" + b$"); i++) await browser.keys("ArrowRight");
    await (await browser.$(".cm-tooltip.cm-math-preview")).waitForDisplayed({ timeout: 10000 });
    // The first edit marks the file as changed, which repaints more than the editor: out of the way first.
    let typed = formulaStart;
    await browser.keys("q");
    typed += "q";
    await waitFor(async () => (await drawnFormula(browser)) === `${typed}+b`, { what: "the preview to show the first letter" });

    // The meter watches the window from its start; the window's page fills it from its corner, so
    // the rectangles are in the page's coordinates.
    const meter = await startDamageMeter();
    let widened = 0;
    try {
      for (const letter of ["x", "y", "z"]) {
        await sleep(1000);
        const before = await layout(browser);
        const from = meter.rects.length;
        await browser.keys(letter);
        typed += letter;
        await waitFor(async () => (await drawnFormula(browser)) === `${typed}+b`, { what: `the preview to show ${letter}` });
        // At a person's pace: the key's frames are drawn by the time the next key would come.
        await waitFor(async () => Date.now() - meter.lastAt > 400, { timeout: 20000, interval: 50, what: "the repaints to end" });
        const now = await layout(browser);
        const allowed = union(grown(union(before.preview, now.preview), shadow), {
          left: now.editor.left,
          right: now.editor.right,
          top: now.line.top - 2,
          bottom: now.line.bottom + 2,
        });
        if (now.preview.right - now.preview.left > before.preview.right - before.preview.left) widened++;
        const inEditor = meter.rects.slice(from).filter((r) => meets(r, now.editor));
        assert.ok(inEditor.length > 0, `the letter ${letter} was drawn`);
        const outside = inEditor.filter((r) => !inside(r, allowed));
        if (outside.length) await screenshot(browser, "math-preview-repaint");
        assert.deepEqual(
          outside.map(shown),
          [],
          `the letter ${letter} repainted only within ${shown({ x: allowed.left, y: allowed.top, width: allowed.right - allowed.left, height: allowed.bottom - allowed.top })}`,
        );
      }
      assert.ok(widened > 0, "a letter widened the preview's box");
    } finally {
      meter.stop();
    }
  });
});
