// SyncTeX data of more records than our reader keeps, in the real program with the distribution's
// `synctex` program: a compiled project whose SyncTeX file is replaced by 9 million of the
// shortest records packed into a few hundred kilobytes (as a project someone hands over may hold).
// Both searches say why in the error bar, the first time and the next; a file rewritten by the
// next build is read again.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import {
  clickCompile,
  closeApp,
  dismissError,
  errorBarText,
  openFolder,
  pdfTitle,
  screenshot,
  showLineInPdf,
  startApp,
  textOf,
  waitFor,
} from "../lib/app.mjs";

const refusal = "Corrupt SyncTeX data: the file holds more than 8 million records, too many to read";

/** Gzip members one after another (as `cat a.gz b.gz` makes): the header, then `copies` members of 100,000 records. */
function shortestRecords(folder, copies) {
  const header = `SyncTeX Version:1\nInput:1:${folder}/main.tex\nOutput:pdf\nMagnification:1000\nUnit:1\nX Offset:0\nY Offset:0\nContent:\n{1\n`;
  const block = gzipSync("x1,3:0,0\n".repeat(100_000), { level: 9 });
  return Buffer.concat([gzipSync(header), ...Array(copies).fill(block), gzipSync("}1\nPostamble:\n")]);
}

describe("SyncTeX data of more records than our reader keeps", () => {
  let app;
  let folder;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "vellora-synctex-records-"));
    writeFileSync(
      join(folder, "main.tex"),
      "% !TEX program = pdflatex\n\\documentclass{article}\n\\begin{document}\nA line of text.\n\\end{document}\n",
    );
    app = await startApp();
    await openFolder(app, folder, "the project");
    await clickCompile(app.browser);
    await waitFor(async () => (await pdfTitle(app.browser)) === "main.pdf · 1 page", { timeout: 60000, what: "the page" });
  });

  after(async () => {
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
});
