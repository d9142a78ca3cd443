// The live math preview on the real program stands over the line above the formula; a click on
// that line's words, where the preview is drawn, still puts the cursor there and typing lands.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { activeLine, screenshot, startWithProject, waitFor } from "../lib/app.mjs";

const above = "Words on the line above the formula, where the preview is drawn.";
const mainFile = ["\\documentclass{article}", "\\begin{document}", above, "$f(x)=x^2+1$", "\\end{document}", ""].join("\n");

const lineTexts = (browser) => browser.execute(() => [...document.querySelectorAll(".cm-content .cm-line")].map((l) => l.textContent));

describe("live math preview and clicks", () => {
  let app;
  let close;

  before(async () => {
    ({ app, close } = await startWithProject({ "main.tex": mainFile }, "vellora-math-click-"));
  });

  after(async () => {
    await close?.();
  });

  test("a click on the text under the preview moves the cursor there and typing lands", async () => {
    const { browser } = app;
    await (await browser.$("//div[contains(@class, 'cm-line') and starts-with(normalize-space(.), '$f(x)')]")).click();
    await browser.keys("Home");
    await browser.keys("ArrowRight");
    await browser.keys("ArrowRight");
    const preview = await browser.$(".cm-tooltip.cm-math-preview");
    await preview.waitForDisplayed({ timeout: 10000 });
    assert.equal(await activeLine(browser), "4");

    // A point on the line above that the preview covers, over that line's text.
    const point = await browser.execute((above) => {
      const box = document.querySelector(".cm-tooltip.cm-math-preview").getBoundingClientRect();
      const line = [...document.querySelectorAll(".cm-content .cm-line")].find((l) => l.textContent === above);
      const range = document.createRange();
      range.selectNodeContents(line);
      const text = range.getBoundingClientRect();
      const left = Math.max(box.left, text.left);
      const right = Math.min(box.right, text.right);
      const top = Math.max(box.top, text.top);
      const bottom = Math.min(box.bottom, text.bottom);
      return { x: Math.round((left + right) / 2), y: Math.round((top + bottom) / 2), covered: right > left && bottom > top };
    }, above);
    assert.ok(point.covered, "the preview stands over the words of the line above");
    await screenshot(browser, "math-preview-over-line");

    await browser.action("pointer").move({ x: point.x, y: point.y, origin: "viewport" }).down().up().perform();
    await waitFor(async () => (await activeLine(browser)) === "3", { what: "the cursor on the line above" });
    await browser.keys("Q");
    await waitFor(async () => (await lineTexts(browser))[2].includes("Q"), { what: "the letter typed on the line above" });
    assert.equal((await lineTexts(browser))[2].replace("Q", ""), above);
  });
});
