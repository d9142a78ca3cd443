// The Explorer after builds, on the real program with the installed TeX: however a build ends
// (stopped, done), the tree lists what is on disk. A project built with pdfLaTeX and then with
// XeLaTeX starts the XeLaTeX build without pdfLaTeX's auxiliary files (main.aux, main.out), and a
// build stopped before it wrote new ones leaves them gone. And the error bar says what is true:
// a delete refused because the file had gone, then one that went through, leaves no message.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { answerDialogs, errorBarText, openFolder, screenshot, startApp, textOf, waitFor } from "../lib/app.mjs";

const compileTimeout = 240000;
// spin.tex, while it exists, keeps the build in the preamble forever: only the stop button ends it,
// before LaTeX writes any auxiliary file of its own.
const mainText = [
  "\\documentclass{article}",
  "\\usepackage{hyperref}",
  "\\IfFileExists{spin.tex}{\\input{spin}}{}",
  "\\begin{document}",
  "\\section{One}",
  "Text.",
  "\\end{document}",
  "",
].join("\n");

describe("the Explorer after builds", () => {
  let app;
  let folder;

  before(async () => {
    app = await startApp();
    folder = join(app.profile.home, "Report");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "main.tex"), mainText);
    writeFileSync(join(folder, "a.txt"), "a\n");
    writeFileSync(join(folder, "b.txt"), "b\n");
    // An earlier build with pdfLaTeX left its auxiliary files.
    execFileSync("pdflatex", ["-interaction=nonstopmode", "main.tex"], { cwd: folder, stdio: "ignore" });
    assert.ok(existsSync(join(folder, "main.out")), "pdfLaTeX wrote main.out");
    await openFolder(app, folder);
  });

  after(async () => {
    if (app) await app.stop();
    app?.profile.remove();
  });

  /** The names the tree shows at the project's top, sorted. */
  const listed = () =>
    app.browser.execute(() =>
      [...document.querySelectorAll('ul[aria-label="Project files"] button')]
        .map((b) => b.textContent.trim())
        .filter((name) => name !== "")
        .sort(),
    );
  const onDisk = () => readdirSync(folder).filter((name) => !name.startsWith(".")).sort();
  const badge = () => textOf(app.browser, '[data-testid="compile-badge"]');
  const compiling = () =>
    app.browser.execute(() => [...document.querySelectorAll("header button")].some((b) => b.textContent.includes("Compiling")));

  async function chooseEngine(name) {
    await (await app.browser.$('button[aria-haspopup="listbox"]')).click();
    await (await app.browser.$(`//ul[@aria-label="Engine"]//button[normalize-space()=${JSON.stringify(name)}]`)).click();
  }

  /** Waits for the build under way to end with a badge; answers the badge. */
  async function buildEnds(what) {
    let shown = null;
    await waitFor(async () => !(await compiling()) && (shown = await badge()) !== null, { timeout: compileTimeout, what });
    return shown;
  }

  /** Waits until the tree lists what the disk holds, and says what each showed when it did not. */
  async function treeShowsTheDisk(when) {
    let seen = [];
    try {
      await waitFor(async () => JSON.stringify((seen = await listed())) === JSON.stringify(onDisk()), {
        what: `the tree to list the disk ${when}`,
      });
    } catch (failure) {
      assert.deepEqual(seen, onDisk(), `the tree ${when}`);
      throw failure;
    }
  }

  test("a build stopped after an engine change, and one done, leave the tree as the disk is", async () => {
    const { browser } = app;
    assert.ok((await listed()).includes("main.out"), "the tree lists pdfLaTeX's main.out at first");

    await chooseEngine("XeLaTeX");
    writeFileSync(join(folder, "spin.tex"), "\\def\\spin{\\spin}\\spin\n");
    await browser.keys("F5");
    await waitFor(compiling, { what: "the XeLaTeX build to start" });
    // The other engine's files go before the engine starts; the stop comes once they are gone.
    await waitFor(() => !existsSync(join(folder, "main.out")), { what: "main.out to go from the disk" });
    const stop = await browser.$('button[aria-label="Stop compilation"]');
    await stop.click();
    assert.equal(await buildEnds("the stopped build"), "Cancelled");
    await screenshot(browser, "explorer-builds-stopped");
    assert.ok(!existsSync(join(folder, "main.aux")), "no main.aux on the disk after the stop");
    await treeShowsTheDisk("after the stopped build");

    rmSync(join(folder, "spin.tex"));
    await browser.keys("F5");
    await waitFor(compiling, { what: "the XeLaTeX build to start again" });
    assert.match(await buildEnds("the build done"), /^OK/);
    await treeShowsTheDisk("after the build done");
  });

  test("a delete refused because the file had gone lists the disk, and a later delete that goes through takes the message away", async () => {
    const { browser, profile } = app;
    const row = (name) => browser.$(`//ul[@aria-label="Project files"]//button[normalize-space()=${JSON.stringify(name)}]`);
    async function deleteRow(name) {
      await (await row(name)).moveTo();
      const action = await browser.$(`button[aria-label=${JSON.stringify(`Delete ${name}`)}]`);
      await action.waitForDisplayed({ timeout: 5000 });
      answerDialogs(profile, "Delete");
      await action.click();
    }

    // Another program takes a.txt away while the tree shows it.
    rmSync(join(folder, "a.txt"));
    await deleteRow("a.txt");
    await waitFor(async () => (await errorBarText(browser))?.startsWith("Could not delete: ") ?? false, {
      what: "the refusal of the delete",
    });

    await deleteRow("b.txt");
    await waitFor(() => !existsSync(join(folder, "b.txt")), { what: "b.txt to go" });
    await waitFor(async () => (await errorBarText(browser)) === null, { what: "the earlier refusal to go from the bar" });
    await screenshot(browser, "explorer-builds-deleted");
    await treeShowsTheDisk("after the deletes");
  });
});
