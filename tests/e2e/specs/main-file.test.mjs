// A project folder without main.tex, its root file sitting among its chapters as in a real
// manual: opening it opens the root file, the preview shows the root file's PDF already there,
// and F5 in a chapter compiles the root file, not the chapter. A folder shaped like a package's
// manual (its class in a preamble file, whole documents shown in its chapters' examples) opens on
// its root too, and deleting the open chapter in the Explorer brings the root back, its PDF kept.
// So does a manual whose \begin{document} comes from the files its root reads, beside a figure
// and a test document that each have a class line of their own, and folders whose root is what
// TeX makes of them: a thesis reading a file of inputs that brings in a chapter compiled on its
// own, one reading its figure by a name in another letter case, one with an input left open by a
// typo before its class line, a dissertation whose new chapter, compiled alone, names it as its
// main before it reads the chapter, a thesis showing a file that brings in an appendix compiled
// on its own, one reading its settings by a name written with "./", and one whose chapter's root
// line the reading limit cuts.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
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

/** Opens `folder`, waits for `root` to open and its PDF of two pages to be drawn, and takes a screenshot. */
async function opensOnRoot(app, folder, root, shot) {
  const { browser } = app;
  const pdf = root.replace(/\.[^.]+$/, ".pdf");
  await openFolder(app, folder, `${root} to open`, root);
  await waitFor(async () => (await pdfTitle(browser)) === `${pdf} · 2 pages`, {
    timeout: 60000,
    what: `${pdf} in the preview`,
  });
  const drawn = () => browser.execute(() => [...document.querySelectorAll("canvas")].some((c) => c.width > 0));
  await waitFor(drawn, { timeout: 30000, what: `a page of ${pdf} to be drawn` });
  await screenshot(browser, shot);
}

/** F5 with `part` open compiles `root`: its PDF is written anew by a clean build, `part` stays open, and none of `strays` is made. */
async function f5CompilesRoot(browser, folder, part, root, strays) {
  const pdf = join(folder, root.replace(/\.[^.]+$/, ".pdf"));
  const before = statSync(pdf).mtimeMs;
  await openFile(browser, part);
  await (await browser.$(".cm-content")).click();
  await browser.keys("F5");
  const badge = () => textOf(browser, '[data-testid="compile-badge"]');
  await waitFor(async () => statSync(pdf).mtimeMs > before && (await badge()) !== null, {
    timeout: 240000,
    what: `${pdf} to be written anew`,
  });
  assert.match(await badge(), /^OK/);
  assert.equal(await openFileName(browser), part, `${part} stays open`);
  for (const stray of strays) assert.ok(!existsSync(join(folder, stray)), `no ${stray}`);
}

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
    await opensOnRoot(app, folder, "handbook.tex", "main-file-handbook");
  });

  test("F5 in a chapter compiles the root file", async () => {
    const strays = ["appendix.log", "appendix.pdf", "chapter1.log", "chapter1.pdf"];
    await f5CompilesRoot(app.browser, folder, "chapter1.tex", "handbook.tex", strays);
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
    await opensOnRoot(app, folder, "manual.tex", "main-file-manual");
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

describe("a manual whose document begins in the files its root reads", () => {
  let app;
  let folder;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "vellora-chain-"));
    // A figure built from its own source, its PDF beside it, and a test document of one chapter:
    // both come before the root in byte order.
    writeFileSync(join(folder, "a-flow.tex"), "\\documentclass{standalone}\n\\begin{document}\nA flow.\n\\end{document}\n");
    writeFileSync(join(folder, "chapter-test.tex"), "\\documentclass{article}\n\\begin{document}\nA test.\n\\end{document}\n");
    writeFileSync(join(folder, "manual.tex"), "% The manual\n\\documentclass{article}\n\\usepackage{graphicx}\n\\input{manual-config}\n");
    writeFileSync(join(folder, "manual-config.tex"), "\\newcommand{\\product}{Vellora}\n\\input{manual-body}\n");
    writeFileSync(
      join(folder, "manual-body.tex"),
      "\\begin{document}\nThe \\product{} manual.\n\\includegraphics{a-flow}\n\\newpage\nTwo.\n\\end{document}\n",
    );
    for (const source of ["a-flow.tex", "manual.tex"])
      execFileSync("pdflatex", ["-interaction=nonstopmode", source], { cwd: folder, stdio: "ignore" });
    app = await startApp();
  });

  after(async () => {
    await closeApp(app);
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test("opening it opens the root file and shows its PDF", async () => {
    await opensOnRoot(app, folder, "manual.tex", "main-file-chain");
  });

  test("F5 in the body compiles the root file", async () => {
    await f5CompilesRoot(app.browser, folder, "manual-body.tex", "manual.tex", ["manual-body.log", "manual-body.pdf"]);
  });
});

describe("folders whose root is what TeX makes of them", () => {
  let app;
  let where;

  /** A folder of `files` (name to text) in `where`, with each of `built` compiled beside it. */
  function folderOf(name, files, built = []) {
    const folder = join(where, name);
    mkdirSync(folder, { recursive: true });
    for (const [file, text] of Object.entries(files)) writeFileSync(join(folder, file), text);
    for (const source of built) execFileSync("pdflatex", ["-interaction=nonstopmode", source], { cwd: folder, stdio: "ignore" });
    return folder;
  }

  /** Opens `folder` through the Explorer's "Open folder" while a project is open, and waits for `root` to open. */
  async function opensOnRootToo({ browser, profile }, folder, root) {
    answerDialogs(profile, folder);
    await (await browser.$('button[aria-label="Open folder"]')).click();
    await waitFor(async () => (await textOf(browser, "header")).includes(basename(folder)), { what: `${folder} to open` });
    await waitFor(async () => (await openFileName(browser)) === root, { what: `${root} to open` });
  }

  before(async () => {
    where = mkdtempSync(join(tmpdir(), "vellora-tex-decided-"));
    app = await startApp();
  });

  after(async () => {
    await closeApp(app);
    if (where) rmSync(where, { recursive: true, force: true });
  });

  test("a chapter compiled on its own behind a file of inputs: the folder opens on the thesis, which F5 builds", async () => {
    const folder = folderOf(
      "thesis",
      {
        "ch1.tex": "\\documentclass[thesis.tex]{subfiles}\n\\begin{document}\nChapter one.\n\\end{document}\n",
        "chapters.tex": "\\subfile{ch1}\n",
        "thesis.tex": "\\documentclass{book}\n\\usepackage{subfiles}\n\\begin{document}\n\\input{chapters}\n\\end{document}\n",
      },
      ["ch1.tex"],
    );
    await openFolder(app, folder, "thesis.tex to open", "thesis.tex");
    const { browser } = app;
    await (await browser.$(".cm-content")).click();
    await browser.keys("F5");
    await waitFor(async () => /^thesis\.pdf · /.test((await pdfTitle(browser)) ?? ""), {
      timeout: 240000,
      what: "thesis.pdf to be built and shown",
    });
    const drawn = () => browser.execute(() => [...document.querySelectorAll("canvas")].some((c) => c.width > 0));
    await waitFor(drawn, { timeout: 30000, what: "a page of thesis.pdf to be drawn" });
    await screenshot(browser, "main-file-file-of-inputs");
  });

  test("a figure read by its name in another case, and a typo that leaves an input open: each opens on its root", async () => {
    const figure = folderOf(
      "figure",
      {
        "figure.tex": "\\documentclass{standalone}\n\\begin{document}\nA figure.\n\\end{document}\n",
        "thesis.tex": "\\documentclass{article}\n\\usepackage{standalone}\n\\begin{document}\n\\input{Figure}\n\\end{document}\n",
      },
      ["figure.tex"],
    );
    await opensOnRootToo(app, figure, "thesis.tex");
    const typo = folderOf("typo", {
      "a-letter.tex": "\\documentclass{letter}\n\\begin{document}\nA letter.\n\\end{document}\n",
      "chapter.tex": "\\section{One}\n",
      "settings.tex": "\\newcommand{\\unit}{cm}\n",
      "thesis.tex": "\\input{settings\n\n\\documentclass{report}\n\\begin{document}\n\\input{chapter}\n\\end{document}\n",
    });
    await opensOnRootToo(app, typo, "thesis.tex");
    await screenshot(app.browser, "main-file-typo");
  });

  test("a new chapter compiled alone that names its main: the folder opens on the main, which F5 builds", async () => {
    const chapter = (text) => `\\documentclass[dissertation]{subfiles}\n\\begin{document}\n${text}\n\\end{document}\n`;
    const folder = folderOf(
      "dissertation",
      {
        "dissertation.tex": "\\documentclass{report}\n\\usepackage{subfiles}\n\\begin{document}\n\\subfile{intro}\n\\end{document}\n",
        "intro.tex": chapter("Introduction."),
        "newchapter.tex": chapter("A new chapter."),
      },
      ["newchapter.tex"],
    );
    assert.ok(existsSync(join(folder, "newchapter.pdf")) && !existsSync(join(folder, "dissertation.pdf")));
    await opensOnRootToo(app, folder, "dissertation.tex");
    const { browser } = app;
    await (await browser.$(".cm-content")).click();
    await browser.keys("F5");
    await waitFor(async () => /^dissertation\.pdf · /.test((await pdfTitle(browser)) ?? ""), {
      timeout: 240000,
      what: "dissertation.pdf to be built and shown",
    });
    await screenshot(browser, "main-file-subfile-names-main");
  });

  test("an appendix behind a shown file, settings named with ./, a cut root line: each opens on its root", async () => {
    const shown = folderOf(
      "extras",
      {
        "appendix.tex": "\\documentclass{article}\n\\begin{document}\nThe appendix alone.\n\\end{document}\n",
        "extras.tex": "\\subfile{appendix}\n",
        "thesis.tex":
          "\\documentclass{book}\n\\usepackage{standalone}\n\\usepackage{subfiles}\n\\begin{document}\n\\includestandalone{extras}\n\\end{document}\n",
      },
      ["appendix.tex"],
    );
    await opensOnRootToo(app, shown, "thesis.tex");
    const dotSlash = folderOf("dot-slash", {
      "a-test.tex": "\\documentclass{article}\n\\begin{document}\nA test.\n\\end{document}\n",
      "Settings.tex": "\\documentclass{article}\n",
      settings: "% no class line\n",
      "thesis.tex": "\\input{./settings}\n\\begin{document}\nThe thesis.\n\\end{document}\n",
    });
    await opensOnRootToo(app, dotSlash, "thesis.tex");
    // The root line starts 18 bytes before the 64 KiB the program reads of each file.
    const opening = "\\section{One}\n";
    const filler = " ".repeat(64 * 1024 - 18 - opening.length - 1) + "\n";
    const cut = folderOf("cut", {
      "chapter.tex": `${opening}${filler}% !TeX root = thesis.tex\nMore text.\n`,
      "thes.tex": "\\section{Thes}\n",
      "thesis.tex": "\\documentclass{book}\n\\begin{document}\n\\include{chapter}\n\\end{document}\n",
    });
    await opensOnRootToo(app, cut, "thesis.tex");
    await screenshot(app.browser, "main-file-cut-root-line");
  });
});
