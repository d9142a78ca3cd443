// A project folder without main.tex, its root file sitting among its chapters as in a real
// manual: opening it opens the root file, the preview shows the root file's PDF already there,
// and F5 in a chapter compiles the root file, not the chapter.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { closeApp, openFile, openFileName, openFolder, pdfTitle, screenshot, startApp, textOf, waitFor } from "../lib/app.mjs";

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
