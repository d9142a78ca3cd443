// Keys typed just before a click that leaves the open file, and just after it, with every core
// busy so that the page lags behind its input: real keys (XTEST, 30 ms apart) and a real pointer
// click at the element's place on screen. A word typed in main.tex and then a click on Home, on
// another file in the Explorer, on a problem in another file or on a line of another file in the
// PDF, 0 to 300 ms after its last key, reaches main.tex on disk, and letters typed at once after
// the click land in the file it opens, after it opened (over the line a jump selects).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  clickCompile,
  closeApp,
  openFile,
  openFileName,
  openFolder,
  pdfTitle,
  restingPoint,
  screenshot,
  showLineInPdf,
  startApp,
  waitFor,
} from "../lib/app.mjs";
import { keepCoresBusy } from "../lib/processes.mjs";
import { pagePlaces, startXInput } from "../lib/x_input.mjs";

const mainText = "\\documentclass{article}\n\\begin{document}\nMain.\n\n\\input{other}\n\\end{document}\n";
// Line 3 holds a problem (a warning: the build still makes its PDF), each filler sentence a
// paragraph of its own.
const otherLines = ["Other start.", "", "See \\ref{nowhere} here.", ""];
for (let n = 1; n <= 24; n++) otherLines.push(`Other filler sentence number ${n}.`, "");
const otherText = `${otherLines.join("\n")}\n`;
const errorLine = 3;
const fillerLine = otherLines.indexOf("Other filler sentence number 11.") + 1;
const gap = 30;

describe("keys typed around a click that leaves the open file", () => {
  let app;
  let x;
  let folder;
  /** Places of the page in the window. */
  let places;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "vellora-keys-"));
    writeFileSync(join(folder, "main.tex"), mainText);
    writeFileSync(join(folder, "other.tex"), otherText);
    app = await startApp();
    await openFolder(app, folder);
    x = startXInput();
    places = await pagePlaces(app.browser, x);
  });

  after(async () => {
    x?.stop();
    if (app) await closeApp(app);
    rmSync(folder, { recursive: true, force: true });
  });

  const placeOf = (selector) => places.placeOf(selector);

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

  /** Line `number` of the open file as the editor shows it. */
  const lineShown = (number) =>
    app.browser.execute((index) => document.querySelectorAll(".cm-content .cm-line")[index]?.textContent ?? null, number - 1);

  /** The project compiled once (its PDF and problems shown). */
  let compiled = false;
  async function compileOnce() {
    if (compiled) return;
    await clickCompile(app.browser);
    await waitFor(async () => (await pdfTitle(app.browser))?.startsWith("main.pdf"), { timeout: 60000, what: "the PDF" });
    compiled = true;
  }

  /**
   * Types `word` into main.tex at its end, clicks at `place` `wait` ms after its last key while
   * every core is busy, and types `afterClick` at once; then waits until other.tex shows
   * `afterClick` on line `line` (the line the click selects, replaced by the letters) and checks
   * that main.tex holds `word` on disk.
   */
  async function clickIntoOtherLine(place, { word, afterClick, wait, line, what }) {
    const { browser } = app;
    const main = disk("main.tex");
    await cursorAtEnd();
    const stopBusy = keepCoresBusy();
    try {
      await x.click({ ...(await place()), before: word, after: afterClick, gap, wait });
      await waitFor(async () => (await openFileName(browser)) === "other.tex", { timeout: 60000, what: "other.tex to open" });
      let shown = null;
      await waitFor(async () => (shown = await lineShown(line)) === afterClick, {
        timeout: 60000,
        what: `${afterClick} on line ${line} of other.tex`,
      }).catch((failure) => {
        throw new Error(`${failure.message}: it shows ${JSON.stringify(shown)}, main.tex holds ${JSON.stringify(disk("main.tex"))}`);
      });
    } finally {
      stopBusy();
    }
    assert.equal(disk("main.tex"), main + word, `${what} ${wait} ms after the last key`);
    await openFile(browser, "main.tex");
  }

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

  test("a paste pressed at once after a click on another file pastes into that file", async () => {
    const { browser } = app;
    if ((await openFileName(browser)) !== "main.tex") await openFile(browser, "main.tex");
    await cursorAtEnd();
    // "pasteme" typed at the end of main.tex, selected and copied.
    await x.type("pasteme");
    await x.keys(...Array(7).fill("Shift_L+Left"), "Control_L+c", "End");
    const main = `${disk("main.tex")}pasteme`;
    const other = await placeOf('//button[normalize-space()="other.tex"]');
    const stopBusy = keepCoresBusy();
    try {
      await x.click({ ...other, afterKeys: ["Control_L+v"], after: "qz" });
      // At the cursor other.tex had when it was left, after the letters typed there before.
      let shown = null;
      await waitFor(async () => (shown = await lineShown(1))?.includes("pastemeqzOther start."), {
        timeout: 60000,
        what: "the paste in other.tex",
      }).catch((failure) => {
        throw new Error(`${failure.message}: its first line shows ${JSON.stringify(shown)}`);
      });
    } finally {
      stopBusy();
    }
    assert.equal(disk("main.tex"), main);
    await openFile(browser, "main.tex");
    assert.ok(disk("other.tex").includes("pastemeqzOther start."), "other.tex saved with the paste");
  });

  test("a word typed just before a click on a problem in another file reaches its file, and keys after it the line", async () => {
    const { browser } = app;
    await compileOnce();
    for (const [round, wait] of [0, 100].entries()) {
      await clickIntoOtherLine(() => placeOf(`[title="Go to other.tex:${errorLine}"]`), {
        word: `problem${["zero", "onehundred"][round]}stuvwxyz`,
        afterClick: `${"de"[round]}qrs`,
        wait,
        line: errorLine,
        what: "a click on a problem of other.tex",
      });
    }
    await screenshot(browser, "keys-leaving-problem");
  });

  test("a word typed just before a click in the PDF on a line of another file reaches its file, and keys after it the line", async () => {
    const { browser } = app;
    await compileOnce();
    const mark = ".pdf-sync-mark";
    for (const [round, wait] of [0, 100, 300].entries()) {
      // The place of the filler line in the PDF: where showing it from other.tex marks it.
      await openFile(browser, "other.tex");
      await showLineInPdf(browser, fillerLine);
      // Counted in the page: the marks are drawn anew as the preview settles.
      await waitFor(() => browser.execute((mark) => document.querySelectorAll(mark).length > 0, mark), {
        what: "the line's mark in the PDF",
      });
      await openFile(browser, "main.tex");
      const place = async () => {
        const point = await restingPoint(browser, mark);
        assert.ok(point.visible, "the mark is in view");
        return places.place(point);
      };
      await clickIntoOtherLine(place, {
        word: `pdf${["zero", "onehundred", "threehundred"][round]}ghijklmnop`,
        afterClick: `${"fgh"[round]}zxwv`,
        wait,
        line: fillerLine,
        what: "a click in the PDF on a line of other.tex",
      });
    }
    await screenshot(browser, "keys-leaving-pdf");
  });
});
