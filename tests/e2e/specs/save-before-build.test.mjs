// A build after a save that failed, on the real program with the installed TeX. The open chapter
// is made read-only beneath the program by a read-only bind mount of the file over itself, which
// refuses root's writes too (the test runs as root, which file permissions never stop), while the
// folder stays writable for the build. F5 and the Compile button must not build the old text on
// disk and show it as the editor's: the save's reason stays in the error bar and nothing is built.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  clickCompile,
  closeApp,
  errorBarText,
  openFile,
  openFolder,
  screenshot,
  sleep,
  startApp,
  textOf,
  typeOnNewLine,
  waitFor,
} from "../lib/app.mjs";

const compileTimeout = 240000;

describe("a build after a failed save", () => {
  let app;
  let folder;
  let intro;
  let mounted = false;

  const unmount = () => {
    if (mounted) execFileSync("umount", [intro]);
    mounted = false;
  };

  before(async () => {
    app = await startApp();
    folder = join(app.profile.home, "Report");
    intro = join(folder, "intro.tex");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "main.tex"), "\\documentclass{article}\n\\begin{document}\n\\input{intro}\n\\end{document}\n");
    writeFileSync(intro, "Old intro text.\n");
    await openFolder(app, folder);
    await openFile(app.browser, "intro.tex");
    execFileSync("mount", ["--bind", intro, intro]);
    mounted = true;
    execFileSync("mount", ["-o", "remount,ro,bind", intro]);
  });

  after(async () => {
    unmount();
    await closeApp(app);
  });

  const errorBar = () => errorBarText(app.browser);
  const badge = () => textOf(app.browser, '[data-testid="compile-badge"]');
  const pdf = () => join(folder, "main.pdf");

  test("F5 and the Compile button build nothing, and the save's reason stays", async () => {
    const { browser } = app;
    await typeOnNewLine(browser, "FRESHWORDS");
    const starts = [
      ["F5", () => browser.keys("F5")],
      ["the Compile button", () => clickCompile(browser)],
    ];
    for (const [name, start] of starts) {
      await start();
      let reason = null;
      await waitFor(async () => (reason = await errorBar()) !== null, { what: `the failed save's reason after ${name}` });
      assert.match(reason, /intro\.tex/, `the reason names the file: ${reason}`);
      // A build would start at once and wipe the bar; give it time to show that none does.
      await sleep(3000);
      if (name === "F5") await screenshot(browser, "save-before-build-refused");
      assert.equal(await errorBar(), reason, `the reason stays after ${name}`);
      assert.equal(await badge(), null, `no build result after ${name}`);
      assert.equal(existsSync(pdf()), false, `no PDF built after ${name}`);
      assert.ok(await (await browser.$('[data-testid="unsaved-mark"]')).isExisting(), "the edits stay unsaved");
      await (await browser.$('button[aria-label="Dismiss error"]')).click();
    }
    assert.equal(readFileSync(intro, "utf8"), "Old intro text.\n");

    // Once the file can be written, the same key saves and builds the editor's text.
    unmount();
    await browser.keys("F5");
    await waitFor(async () => existsSync(pdf()) && statSync(pdf()).size > 0 && (await badge()) === "OK", {
      timeout: compileTimeout,
      what: "the build once the save went through",
    });
    assert.match(readFileSync(intro, "utf8"), /FRESHWORDS/);
    assert.match(execFileSync("pdftotext", [pdf(), "-"], { encoding: "utf8" }), /FRESHWORDS/);
  });
});
