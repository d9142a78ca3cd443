// Tooltips of the PDF preview's buttons and of the SyncTeX strip in the real window, with real
// pointer moves, clicks and keys: a tooltip goes when its button is clicked, when the pointer
// leaves, on a key press and when its button is hidden, and never two show at once.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { clickCompile, pdfTitle, screenshot, sleep, startWithProject, waitFor } from "../lib/app.mjs";

const mainFile = ["\\documentclass{article}", "\\begin{document}", "First line of text.", "", "Second line.", "\\end{document}", ""].join("\n");

const syncTo = "button[aria-label='Show this line in the PDF']";
const syncFrom = "button[aria-label='Show the code of the PDF line in view']";
const fullScreen = "button[aria-label='Full screen']";
const exitFullScreen = "button[aria-label='Exit full screen (Esc)']";

/** The texts of the tooltips on the page. */
const tooltips = (browser) => browser.execute(() => [...document.querySelectorAll("[role='tooltip']")].map((tip) => tip.textContent));

/** Rests the pointer on `selector` until its tooltip (and only it) shows. */
async function hover(browser, selector, text) {
  await (await browser.$(selector)).moveTo();
  let seen = [];
  await waitFor(
    async () => {
      seen = await tooltips(browser);
      return seen.includes(text);
    },
    { what: `the tooltip "${text}"` },
  ).catch((failure) => {
    throw new Error(`${failure.message}; the page showed ${JSON.stringify(seen)}`);
  });
  assert.deepEqual(seen, [text], "one tooltip at a time");
}

/** Longer than a tooltip takes to show, so that one that should not come back would be seen. */
const settle = () => sleep(1000);

describe("tooltips go away", () => {
  let app;
  let close;

  before(async () => {
    ({ app, close } = await startWithProject({ "main.tex": mainFile }, "vellora-tooltips-"));
    await clickCompile(app.browser);
    await waitFor(async () => (await pdfTitle(app.browser))?.startsWith("main.pdf"), { what: "the PDF", timeout: 60000 });
  });

  after(async () => {
    await close?.();
  });

  /** Moves the pointer into the editor, clicks there and types, then checks that no tooltip shows. */
  async function workInEditor(browser, what) {
    await (await browser.$(".cm-content")).moveTo();
    await (await browser.$(".cm-content")).click();
    await browser.keys(["End", "x", "Backspace"]);
    await settle();
    assert.deepEqual(await tooltips(browser), [], what);
  }

  for (const [selector, text] of [
    [syncTo, "Show this line in the PDF"],
    [syncFrom, "Show the code of the PDF line in view (or click a line in the PDF)"],
  ]) {
    test(`"${text}" goes when its button is clicked and stays gone`, async () => {
      const { browser } = app;
      await (await browser.$(".cm-content")).click();
      await (await browser.$(selector)).waitForEnabled({ timeout: 10000 });
      await hover(browser, selector, text);
      await (await browser.$(selector)).click();
      await settle();
      assert.deepEqual(await tooltips(browser), [], "no tooltip after the click while the pointer rests");
      await workInEditor(browser, "no tooltip once the pointer has left and the editor is used");
    });
  }

  test("Full screen's tooltip goes on the click, the exit's on Escape, and neither comes back", async () => {
    const { browser } = app;
    await hover(browser, fullScreen, "Full screen");
    await (await browser.$(fullScreen)).click();
    await (await browser.$(exitFullScreen)).waitForExist();
    await settle();
    assert.deepEqual(await tooltips(browser), [], "no tooltip after the click");
    await (await browser.$(".cm-content")).moveTo().catch(() => {});
    await hover(browser, exitFullScreen, "Exit full screen (Esc)");
    await browser.keys("Escape");
    await (await browser.$(fullScreen)).waitForExist();
    await settle();
    await screenshot(browser, "tooltips-after-full-screen");
    assert.deepEqual(await tooltips(browser), [], "no tooltip after Escape");
    await workInEditor(browser, "no tooltip once the editor is used");
  });

  test("a key goes to the editor and the tooltip goes; moving to another button shows only its own", async () => {
    const { browser } = app;
    await hover(browser, "button[aria-label='Zoom in']", "Zoom in");
    await browser.keys("Shift");
    await settle();
    assert.deepEqual(await tooltips(browser), [], "no tooltip after a key press");
    await hover(browser, "button[aria-label='Reload PDF']", "Reload PDF");
    await hover(browser, syncTo, "Show this line in the PDF");
    await workInEditor(browser, "no tooltip once the editor is used");
  });
});
