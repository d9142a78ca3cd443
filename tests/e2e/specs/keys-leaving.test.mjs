// Keys typed just before a click that leaves the open file, and just after it, with every core
// busy so that the page lags behind its input: real keys (XTEST, 30 ms apart) and a real pointer
// click at the element's place on screen. A word typed in main.tex and then a click on Home or on
// another file in the Explorer 0, 100 or 300 ms after its last key reaches main.tex on disk, and
// letters typed at once after the click on the other file land in that file, never nowhere.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { closeApp, openFileName, openFolder, screenshot, startApp, waitFor } from "../lib/app.mjs";
import { keepCoresBusy } from "../lib/processes.mjs";
import { startXInput } from "../lib/x_input.mjs";

const mainText = "\\documentclass{article}\n\\begin{document}\nMain.\n\\end{document}\n";
const otherText = "Other start.\n";
const gap = 30;

describe("keys typed around a click that leaves the open file", () => {
  let app;
  let x;
  let folder;
  /** Where the page's point 0, 0 is in the window. */
  let pageAt;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "vellora-keys-"));
    writeFileSync(join(folder, "main.tex"), mainText);
    writeFileSync(join(folder, "other.tex"), otherText);
    app = await startApp();
    await openFolder(app, folder);
    x = startXInput();
    // The pointer put at a known place of the window tells where the page lies in it.
    const { browser } = app;
    await browser.execute(() => {
      window.addEventListener("mousemove", (event) => (window.__lastMove = [event.clientX, event.clientY]), true);
    });
    await x.point(200, 300);
    let moved = null;
    await waitFor(async () => (moved = await browser.execute(() => window.__lastMove ?? null)) !== null, { what: "the pointer" });
    pageAt = { x: 200 - moved[0], y: 300 - moved[1] };
  });

  after(async () => {
    x?.stop();
    if (app) await closeApp(app);
    rmSync(folder, { recursive: true, force: true });
  });

  /** The middle of the element `selector` names, in the window. */
  async function placeOf(selector) {
    const element = await app.browser.$(selector);
    await element.waitForDisplayed();
    const { x: left, y: top, width, height } = await app.browser.execute((el) => el.getBoundingClientRect().toJSON(), element);
    return { x: Math.round(pageAt.x + left + width / 2), y: Math.round(pageAt.y + top + height / 2) };
  }

  /** The cursor at the end of main.tex, which is open. Only real keys are typed: the driver's
   * would reach the page past the window, where the program does not count them. */
  async function cursorAtEnd() {
    const { browser } = app;
    await waitFor(async () => (await openFileName(browser)) === "main.tex", { what: "main.tex to open" });
    await (await browser.$(".cm-content")).click();
    await x.keys("Control_L+End");
    await waitFor(() => browser.execute(() => document.activeElement?.matches(".cm-content")), { what: "the editor's focus" });
  }

  const disk = (name) => readFileSync(join(folder, name), "utf8");
  const rounds = [0, 100, 300];

  test("a word typed just before a click on Home reaches the file", async () => {
    const { browser } = app;
    let expected = mainText;
    for (const wait of rounds) {
      const word = `home${["zero", "onehundred", "threehundred"][rounds.indexOf(wait)]}abcdefghijklmnop`;
      await cursorAtEnd();
      const home = await placeOf('button[aria-label="Home"]');
      const stopBusy = keepCoresBusy();
      try {
        await x.click({ ...home, before: word, gap, wait });
        await (await browser.$("//button[contains(., 'Open folder')]")).waitForDisplayed({ timeout: 60000 });
      } finally {
        stopBusy();
      }
      expected += word;
      assert.equal(disk("main.tex"), expected, `a click on Home ${wait} ms after the last key`);
      await openFolder(app, folder);
    }
  });

  test("a word typed just before a click on another file reaches its file, and keys typed after it the other", async () => {
    const { browser } = app;
    if ((await openFileName(browser)) !== "main.tex") await openFolder(app, folder);
    let main = disk("main.tex");
    let typedAfter = "";
    for (const wait of rounds) {
      await cursorAtEnd();
      const word = `file${["zero", "onehundred", "threehundred"][rounds.indexOf(wait)]}qrstuvwxyz`;
      const afterClick = `${"abc"[rounds.indexOf(wait)]}xyz`;
      const other = await placeOf('//button[normalize-space()="other.tex"]');
      const stopBusy = keepCoresBusy();
      try {
        await x.click({ ...other, before: word, after: afterClick, gap, wait });
        await waitFor(async () => (await openFileName(browser)) === "other.tex", { timeout: 60000, what: "other.tex to open" });
        typedAfter += afterClick;
        let shown = "";
        await waitFor(async () => (shown = await browser.$(".cm-content").getText()).startsWith(typedAfter), {
          timeout: 60000,
          what: `${afterClick} in other.tex`,
        }).catch((failure) => {
          throw new Error(`${failure.message}: it shows ${JSON.stringify(shown)}, main.tex holds ${JSON.stringify(disk("main.tex"))}`);
        });
      } finally {
        stopBusy();
      }
      main += word;
      assert.equal(disk("main.tex"), main, `a click on other.tex ${wait} ms after the last key`);
      // Back to main.tex, with other.tex saved on the way.
      await (await browser.$('//button[normalize-space()="main.tex"]')).click();
      await waitFor(async () => (await openFileName(browser)) === "main.tex", { what: "main.tex to open again" });
      assert.equal(disk("other.tex"), `${typedAfter}${otherText}`, `keys typed after the click, ${wait} ms`);
    }
    await screenshot(browser, "keys-leaving");
  });
});
