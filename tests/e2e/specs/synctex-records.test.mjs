// SyncTeX data of millions of records, in the real program with the distribution's `synctex`
// program: a compiled project whose SyncTeX file is replaced by millions of the shortest records
// packed into a few hundred kilobytes (as a project someone hands over may hold). Past our reader's
// budget (9 million), both searches say why in the error bar, the first time and the next; a file
// rewritten by the next build is read again. Within it (7.9 million), the first search reads the
// file for a second or more: the preview says so, keys typed after a click in the PDF reach the
// open file meanwhile, and the line the click asked for shows once the reading ends; later
// searches answer at once from what that reading kept.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import {
  clickCompile,
  closeApp,
  dismissError,
  errorBarText,
  openFileName,
  openFolder,
  pdfTitle,
  screenshot,
  showLineInPdf,
  startApp,
  textOf,
  waitFor,
} from "../lib/app.mjs";
import { pagePlaces, startXInput } from "../lib/x_input.mjs";

const refusal = "Corrupt SyncTeX data: the file holds more than 8 million records, too many to read";

const header = (folder) =>
  `SyncTeX Version:1\nInput:1:${folder}/main.tex\nInput:2:${folder}/other.tex\nOutput:pdf\nMagnification:1000\nUnit:1\nX Offset:0\nY Offset:0\nContent:\n`;

/** Gzip members one after another (as `cat a.gz b.gz` makes): `first`, then `copies` members of 100,000 records, then `last`. */
function shortestRecords(folder, copies, first = "{1\n", last = "}1\nPostamble:\n") {
  const block = gzipSync("x1,3:0,0\n".repeat(100_000), { level: 9 });
  return Buffer.concat([gzipSync(header(folder) + first), ...Array(copies).fill(block), gzipSync(last)]);
}

/** 7.9 million records after page 1, which one line box of other.tex's line 2 covers whole. */
const withALineOfOther = (folder) => shortestRecords(folder, 79, "{1\n(2,2:0,52000000:40300000,52000000,0\n)\n}1\n{2\n", "}2\n");

describe("SyncTeX data of millions of records", () => {
  let app;
  let folder;
  let x;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "vellora-synctex-records-"));
    writeFileSync(
      join(folder, "main.tex"),
      "% !TEX program = pdflatex\n\\documentclass{article}\n\\begin{document}\nA line of text.\n\\end{document}\n",
    );
    writeFileSync(join(folder, "other.tex"), "First line of other.\nSecond line of other.\n");
    app = await startApp();
    await openFolder(app, folder, "the project");
    await clickCompile(app.browser);
    await waitFor(async () => (await pdfTitle(app.browser)) === "main.pdf · 1 page", { timeout: 60000, what: "the page" });
  });

  after(async () => {
    x?.stop();
    await closeApp(app);
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  const errorBar = () => errorBarText(app.browser);
  const dismiss = () => dismissError(app.browser);

  test("both searches say why in the error bar, the first time and the next", async () => {
    const { browser } = app;
    writeFileSync(join(folder, "main.synctex.gz"), shortestRecords(folder, 90));
    // Our reader judges the file before the synctex program is handed it, and refuses it.
    await showLineInPdf(browser, 4);
    await waitFor(async () => (await errorBar()) !== null, { timeout: 60000, what: "the refusal" });
    assert.equal(await errorBar(), `Show in PDF: ${refusal}`);
    await screenshot(browser, "synctex-records-refused");
    await dismiss();

    await (await browser.$('[aria-label="Show the code of the PDF line in view"]')).click();
    await waitFor(async () => (await errorBar()) !== null, { what: "the refusal, again" });
    assert.equal(await errorBar(), `Show source: ${refusal}`);
    await dismiss();
  });

  test("the next build writes the file anew, and the line is shown in the PDF", async () => {
    const { browser } = app;
    const synctex = join(folder, "main.synctex.gz");
    const before = statSync(synctex).mtimeMs;
    const badge = () => textOf(browser, '[data-testid="compile-badge"]');
    await clickCompile(browser);
    // The badge goes when a build starts, so one shown after the new file is this build's.
    await waitFor(async () => statSync(synctex).mtimeMs > before && (await badge()) !== null, {
      timeout: 60000,
      what: "the build to write the SyncTeX file and end",
    });
    await showLineInPdf(browser, 4);
    await waitFor(async () => (await browser.$$('.pdf-page-wrap[data-page="1"] .pdf-sync-mark')).length > 0, {
      what: "the line's mark on page 1",
    });
    assert.equal(await errorBar(), null);
  });

  const reading = () => app.browser.execute(() => document.querySelector('[data-testid="synctex-reading"]') !== null);

  test("a large file's first reading shows, and keys typed after a click in the PDF reach the open file meanwhile", async () => {
    const { browser } = app;
    writeFileSync(join(folder, "main.synctex.gz"), withALineOfOther(folder));
    x = startXInput();
    const places = await pagePlaces(browser, x);
    await (await browser.$(".cm-content")).click();
    await x.keys("Control_L+End");
    await waitFor(() => browser.execute(() => document.activeElement?.matches(".cm-content")), { what: "the editor's focus" });
    const main = readFileSync(join(folder, "main.tex"), "utf8");

    // Real keys at once after a real click in the PDF, while the file is read.
    await x.click({ ...(await places.placeOf('.pdf-page-wrap[data-page="1"]')), after: "xyz" });
    await waitFor(reading, { what: "the preview to say that the SyncTeX data is being read" });
    await screenshot(browser, "synctex-records-reading");
    await waitFor(async () => (await openFileName(browser)) === "other.tex", { timeout: 60000, what: "other.tex to open" });
    assert.equal(await reading(), false);
    // The keys reached main.tex while the file was read (saved when other.tex opened), not the line.
    assert.equal(readFileSync(join(folder, "main.tex"), "utf8"), `${main}xyz`);
    assert.equal(await textOf(browser, ".cm-activeLineGutter"), "2");
    await screenshot(browser, "synctex-records-read");

    // Read once: the next search answers without reading it again.
    await showLineInPdf(browser, 1);
    await waitFor(async () => (await browser.$$('.pdf-page-wrap[data-page="1"] .pdf-sync-mark')).length > 0, {
      what: "the line's mark on page 1",
    });
    assert.equal(await reading(), false);
    assert.equal(await errorBar(), null);
  });

  test("Show in PDF says the same while a large file is first read, then marks the line", async () => {
    const { browser } = app;
    writeFileSync(join(folder, "main.synctex.gz"), withALineOfOther(folder));  // a new version
    assert.equal(await openFileName(browser), "other.tex");
    await showLineInPdf(browser, 2);
    await waitFor(reading, { what: "the preview to say that the SyncTeX data is being read" });
    await screenshot(browser, "synctex-records-reading-forward");
    await waitFor(async () => !(await reading()), { timeout: 60000, what: "the reading to end" });
    assert.ok((await browser.$$('.pdf-page-wrap[data-page="1"] .pdf-sync-mark')).length > 0, "the line's mark on page 1");
    assert.equal(await errorBar(), null);
  });
});
