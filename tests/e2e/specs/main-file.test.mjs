// A project folder without main.tex, its root file sitting among its chapters as in a real
// manual: opening it opens the root file, the preview shows the root file's PDF already there,
// and F5 in a chapter compiles the root file, not the chapter. A folder shaped like a package's
// manual (its class in a preamble file, whole documents shown in its chapters' examples) opens on
// its root too, and deleting the open chapter in the Explorer brings the root back, its PDF kept.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  answerDialogs,
  closeApp,
  openFile,
  openFileName,
  openFolder,
  pdfTitle,
  screenshot,
  startApp,
  textOf,
  waitFor,
} from "../lib/app.mjs";

describe("a folder whose root file is not main.tex", () => {
  let app;
  let folder;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "vellora-handbook-"));
    // The chapters come before the root file in byte order.
    writeFileSync(join(folder, "appendix.tex"), "\\section{Appendix}\nThe tables.\n");
    writeFileSync(join(folder, "chapter1.tex"), "\\section{Getting started}\nFirst steps.\n");
    writeFileSync(
      join(folder, "handbook.tex"),
      "% The author handbook\n\\documentclass{article}\n\\begin{document}\n\\input{chapter1}\n\\newpage\n\\input{appendix}\n\\end{document}\n",
    );
    execFileSync("pdflatex", ["-interaction=nonstopmode", "handbook.tex"], { cwd: folder, stdio: "ignore" });
    app = await startApp();
  });

  after(async () => {
    await closeApp(app);
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test("opening it opens the root file and shows its PDF", async () => {
    const { browser } = app;
    await openFolder(app, folder, "the handbook to open", "handbook.tex");
    await waitFor(async () => (await pdfTitle(browser)) === "handbook.pdf · 2 pages", {
      timeout: 60000,
      what: "the handbook's PDF in the preview",
    });
    await screenshot(browser, "main-file-handbook");
  });

  test("F5 in a chapter compiles the root file", async () => {
    const { browser } = app;
    const pdf = join(folder, "handbook.pdf");
    const before = statSync(pdf).mtimeMs;
    await openFile(browser, "chapter1.tex");
    await (await browser.$(".cm-content")).click();
    await browser.keys("F5");
    const badge = () => textOf(browser, '[data-testid="compile-badge"]');
    await waitFor(async () => statSync(pdf).mtimeMs > before && (await badge()) !== null, {
      timeout: 240000,
      what: "handbook.pdf to be written anew",
    });
    assert.match(await badge(), /^OK/);
    assert.equal(await openFileName(browser), "chapter1.tex", "the chapter stays open");
    for (const stray of ["appendix.log", "appendix.pdf", "chapter1.log", "chapter1.pdf"])
      assert.ok(!existsSync(join(folder, stray)), `no ${stray}`);
  });
});

describe("a folder shaped like a package's manual", () => {
  let app;
  let folder;

  before(async () => {
    app = await startApp();
    // In the profile's home, so a deletion goes to the profile's own trash.
    folder = join(app.profile.home, "manual");
    mkdirSync(folder, { recursive: true });
    // The PDF beside the root, from a build of an earlier state of it.
    writeFileSync(join(folder, "manual.tex"), "\\documentclass{article}\n\\begin{document}\nOne.\\newpage Two.\n\\end{document}\n");
    execFileSync("pdflatex", ["-interaction=nonstopmode", "manual.tex"], { cwd: folder, stdio: "ignore" });
    writeFileSync(
      join(folder, "manual.tex"),
      "% The manual\n\\input{manual-preamble}\n\\begin{document}\n\\include{manual-en-intro}\n\\include{manual-en-base-external}\n\\end{document}\n",
    );
    writeFileSync(join(folder, "manual-preamble.tex"), "\\documentclass{ltxdoc}\n\\usepackage{verbatim}\n\\newenvironment{codeexample}{\\verbatim}{\\endverbatim}\n");
    writeFileSync(join(folder, "manual-en-intro.tex"), "\\section{Introduction}\nWelcome.\n");
    writeFileSync(
      join(folder, "manual-en-base-external.tex"),
      "\\section{Externalizing graphics}\n\\begin{codeexample}\n\\documentclass{article}\n\\begin{document}\nA picture.\n\\end{document}\n\\end{codeexample}\n",
    );
  });

  after(async () => {
    await closeApp(app);
  });

  test("opening it opens the root file and shows the PDF beside it", async () => {
    const { browser } = app;
    await openFolder(app, folder, "the manual to open", "manual.tex");
    await waitFor(async () => (await pdfTitle(browser)) === "manual.pdf · 2 pages", {
      timeout: 60000,
      what: "the manual's PDF in the preview",
    });
    await screenshot(browser, "main-file-manual");
  });

  test("deleting the open chapter opens the root file and keeps its PDF", async () => {
    const { browser, profile } = app;
    await openFile(browser, "manual-en-intro.tex");
    answerDialogs(profile, "Delete");
    const row = `//ul[@aria-label="Project files"]//button[normalize-space()="manual-en-intro.tex"]`;
    await (await browser.$(row)).moveTo();
    const action = await browser.$('button[aria-label="Delete manual-en-intro.tex"]');
    await action.waitForDisplayed({ timeout: 5000 });
    await action.click();
    await waitFor(async () => (await openFileName(browser)) === "manual.tex", {
      what: "the root file to open in place of the deleted chapter",
    });
    assert.ok(!existsSync(join(folder, "manual-en-intro.tex")));
    assert.equal(await pdfTitle(browser), "manual.pdf · 2 pages");
    const compile = await browser.$("//header//button[contains(., 'Compile')]");
    await compile.waitForEnabled({ timeout: 10000, timeoutMsg: "Compile stays disabled" });
    await screenshot(browser, "main-file-manual-chapter-deleted");
  });
});
