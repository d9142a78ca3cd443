// Which file a build compiles, on the real program with the installed TeX: F5 in a chapter of the
// French Master's-thesis template compiles the project's main file, and the problems, the preview
// and SyncTeX in both directions follow that build; a file that is a whole document of its own
// still compiles itself.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  closeApp,
  invoke,
  openFile,
  openFileName,
  openFolder,
  screenshot,
  showLineInPdf,
  startApp,
  textOf,
  waitFor,
} from "../lib/app.mjs";

const compileTimeout = 240000;

describe("the file a build compiles", () => {
  let app;
  let folder;

  before(async () => {
    app = await startApp();
    const { browser, profile } = app;
    folder = join(profile.home, "Projects", "memoire");
    mkdirSync(join(profile.home, "Projects"), { recursive: true });
    const created = await invoke(browser, "create_project", {
      options: { name: "memoire", path: folder, template: "memoire", language: "fr" },
    });
    assert.ok(created.ok, `the project was created: ${JSON.stringify(created)}`);
    // A letter beside the thesis: a whole document that is not the main file.
    writeFileSync(join(folder, "letter.tex"), "\\documentclass{article}\n\\begin{document}\nA letter.\n\\end{document}\n");
    await openFolder(app, folder, "the thesis to open");
  });

  after(async () => {
    await closeApp(app);
  });

  const rows = () =>
    app.browser.execute(() =>
      [...document.querySelectorAll('[data-testid="problem-row"]')].map((r) => r.textContent),
    );

  /** Presses F5 in the editor; resolves with the badge once `pdf` has been written anew. */
  async function compileWithF5(pdf) {
    const { browser } = app;
    const before = existsSync(pdf) ? statSync(pdf).mtimeMs : 0;
    const badge = () => textOf(browser, '[data-testid="compile-badge"]');
    await (await browser.$(".cm-content")).click();
    await browser.keys("F5");
    // The badge goes when a build starts, so one shown after the new PDF is this build's.
    try {
      await waitFor(async () => existsSync(pdf) && statSync(pdf).mtimeMs > before && (await badge()) !== null, {
        timeout: compileTimeout,
        what: `${pdf} to be written and the build to end`,
      });
    } catch (failure) {
      await screenshot(browser, "compile-source-failed");
      throw new Error(`${failure.message}; badge ${await badge()}; problems ${JSON.stringify(await rows())}`);
    }
    return badge();
  }

  test("F5 in a chapter compiles the main file; the preview and SyncTeX follow it", async () => {
    const { browser } = app;
    await (await browser.$('//ul[@aria-label="Project files"]//button[normalize-space()="chapters"]')).click();
    await openFile(browser, "chapter1.tex");
    const badge = await compileWithF5(join(folder, "main.pdf"));
    await screenshot(browser, "compile-from-chapter");

    const listed = await rows();
    assert.ok(!listed.some((text) => text.includes("Missing \\begin{document}")), `problems: ${JSON.stringify(listed)}`);
    assert.match(badge, /^OK/, `the thesis compiled: ${badge} ${JSON.stringify(listed)}`);
    assert.ok(existsSync(join(folder, "main.pdf")), "main.pdf was written");
    assert.ok(!existsSync(join(folder, "chapters", "chapter1.pdf")), "no PDF of the chapter alone");
    assert.equal(await openFileName(browser), "chapters/chapter1.tex", "the chapter stays open");

    // Forward: line 6 of the chapter ("Soit $X$ un ensemble non vide. …") is marked in main.pdf.
    await showLineInPdf(browser, 6);
    await waitFor(async () => (await browser.$$(".pdf-sync-mark")).length > 0, { what: "the line's marks in the PDF" });
    assert.equal(await textOf(browser, '[role="alert"]'), null, "no error about the line's position");

    // Inverse: from main.tex, once the preview has scrolled to the marks, the code of the line in
    // view is the chapter's.
    let scrolled = null;
    await waitFor(
      async () => {
        const now = await browser.execute(() => document.querySelector('[data-testid="pdf-scroll"]').scrollTop);
        const resting = now === scrolled;
        scrolled = now;
        return resting;
      },
      { what: "the preview to come to rest", interval: 250 },
    );
    await openFile(browser, "main.tex");
    // Asked again while the answer is not the chapter: a late scroll may have answered main.tex.
    await waitFor(
      async () => {
        if ((await openFileName(browser)) === "chapters/chapter1.tex") return true;
        await (await browser.$('[aria-label="Show the code of the PDF line in view"]')).click();
        return false;
      },
      { what: "the chapter to open from the PDF", interval: 1000 },
    );
  });

  test("a whole document of its own compiles itself", async () => {
    const { browser } = app;
    const mainPdf = statSync(join(folder, "main.pdf")).mtimeMs;
    await openFile(browser, "letter.tex");
    const badge = await compileWithF5(join(folder, "letter.pdf"));
    assert.match(badge, /^OK/);
    assert.equal(statSync(join(folder, "main.pdf")).mtimeMs, mainPdf, "main.pdf was left alone");
  });
});
