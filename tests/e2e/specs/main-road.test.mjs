// The main road of the interface on the real program: open a project folder, edit, save, compile
// with the installed TeX, see errors counted, and stop a compilation that would run for long.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, existsSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { answerDialogs, clickCompile, closeApp, openFile as openFileIn, screenshot, startApp, textOf as textIn, waitFor } from "../lib/app.mjs";

const documents = {
  "main.tex": [
    "% !TEX program = pdflatex",
    "\\documentclass{article}",
    "\\begin{document}",
    "Hello from Vellora.",
    "\\end{document}",
    "",
  ].join("\n"),
  "broken.tex": [
    "\\documentclass{article}",
    "\\begin{document}",
    "\\undefinedmacro",
    "\\alsoundefined",
    "\\end{document}",
    "",
  ].join("\n"),
  // Never ends on its own: the compilation runs until it is stopped.
  "endless.tex": ["\\documentclass{article}", "\\begin{document}", "\\loop\\iftrue\\repeat", "\\end{document}", ""].join("\n"),
};

describe("main road", () => {
  let app;
  let folder;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "vellora-road-"));
    for (const [name, text] of Object.entries(documents)) writeFileSync(join(folder, name), text);
    app = await startApp();
  });

  after(async () => {
    if (app) {
      await screenshot(app.browser, "main-road").catch((e) => console.log(`no screenshot: ${e.message}`));
    }
    await closeApp(app);
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  const textOf = (selector) => textIn(app.browser, selector);
  const badge = () => textOf('[data-testid="compile-badge"]');
  const openFileName = () => textOf('[data-testid="open-file-name"]');

  const openFile = (name) => openFileIn(app.browser, name);
  const compile = () => clickCompile(app.browser);

  test("opens a project folder chosen in the folder dialog and shows its main file", async () => {
    const { browser, profile } = app;
    answerDialogs(profile, folder);
    await (await browser.$("//button[contains(., 'Open folder')]")).click();
    await waitFor(async () => (await openFileName()) !== null, { what: "the project to open" });
    assert.equal(await openFileName(), "main.tex");
  });

  test("an edit marks the file unsaved, and Control+S writes it to disk", async () => {
    const { browser } = app;
    const editor = await browser.$('[data-testid="source-editor"], .cm-content');
    await editor.click();
    await browser.keys(["Control", "End"]);
    await browser.keys(["Control"]);
    await browser.keys("% saved by the test");
    await waitFor(async () => (await (await browser.$('[data-testid="unsaved-mark"]')).isExisting()), {
      what: "the unsaved mark",
    });
    await browser.keys(["Control", "s"]);
    await browser.keys(["Control"]);
    await waitFor(() => readFileSync(join(folder, "main.tex"), "utf8").includes("% saved by the test"), {
      what: "the file on disk to change",
    });
    await waitFor(async () => !(await (await browser.$('[data-testid="unsaved-mark"]')).isExisting()), {
      what: "the unsaved mark to go",
    });
  });

  test("compiles with the installed TeX and shows success", async () => {
    await compile();
    await waitFor(async () => (await badge()) === "OK", { timeout: 60000, what: "the success badge" });
    assert.ok(existsSync(join(folder, "main.pdf")));
  });

  test("a document with errors shows the error count", async () => {
    await openFile("broken.tex");
    await compile();
    await waitFor(async () => /^\d+ errors?$/.test((await badge()) ?? ""), { timeout: 60000, what: "the error badge" });
    const count = Number((await badge()).split(" ")[0]);
    assert.ok(count >= 2, `expected at least two errors, got ${count}`);
  });

  test("a long compilation can be stopped", async () => {
    const { browser } = app;
    await openFile("endless.tex");
    await compile();
    const stop = await browser.$('[aria-label="Stop compilation"]');
    await stop.waitForExist({ timeout: 10000 });
    await stop.click();
    await waitFor(async () => (await badge()) === "Cancelled", { timeout: 30000, what: "the cancelled badge" });
    assert.equal(await stop.isExisting(), false);
  });
});
