// What the window says when a file cannot be read as text or saved for want of room, on the real
// program: the project lives on a small file system of its own (a 1 MB tmpfs, mounted by the
// test, which runs as root), so that filling it is a real full disk. Each text names the file as
// the project does (its path below the project folder), not by the absolute path the page sends.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { closeSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";
import { openFile, openFolder, screenshot, startApp, typeOnNewLine, waitFor } from "../lib/app.mjs";

const mainText = "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n";

describe("texts for files that cannot be read or written", () => {
  let app;
  let folder;
  let mounted = false;

  before(async () => {
    app = await startApp();
    folder = join(app.profile.home, "Thesis");
    mkdirSync(folder, { recursive: true });
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=1m,mode=0755", "tmpfs", folder]);
    mounted = true;
    writeFileSync(join(folder, "main.tex"), mainText);
    writeFileSync(join(folder, "latin1.tex"), Buffer.from("R\xe9sum\xe9 \xe9crit en Latin-1\n", "latin1"));
    await openFolder(app, folder);
  });

  after(async () => {
    if (app) await app.stop();
    if (mounted) execFileSync("umount", ["--lazy", folder]);
    app?.profile.remove();
  });

  const errorBar = () =>
    app.browser.execute(() => document.querySelector('[role="alert"] > span.selectable')?.textContent ?? null);
  const dismissError = async () => {
    await (await app.browser.$('button[aria-label="Dismiss error"]')).click();
    await waitFor(async () => (await errorBar()) === null, { what: "the error bar to go" });
  };

  test("a file in another encoding than UTF-8 is refused with a text that says so", async () => {
    await (await app.browser.$('//ul[@aria-label="Project files"]//button[normalize-space()="latin1.tex"]')).click();
    const expected = "Failed to read file 'latin1.tex': the file is not UTF-8 text";
    await waitFor(async () => (await errorBar()) === expected, { what: "the refusal of latin1.tex" });
    await screenshot(app.browser, "file-texts-not-utf8");
    await dismissError();
  });

  test("a save on a full disk says that the disk is full and leaves the file as it was", async () => {
    await openFile(app.browser, "main.tex");
    // Everything the file system holds goes to one file.
    const filler = join(folder, "filler.bin");
    const fd = openSync(filler, "w");
    try {
      const block = Buffer.alloc(4096, 1);
      for (;;) writeSync(fd, block);
    } catch (full) {
      assert.equal(full.code, "ENOSPC");
    } finally {
      closeSync(fd);
    }
    await typeOnNewLine(app.browser, "Typed on a disk with no space left");
    await app.browser.keys(["Control", "s"]);
    const expected = "Failed to write file 'main.tex': the disk is full";
    await waitFor(async () => (await errorBar()) === expected, { what: "the full-disk text" });
    await screenshot(app.browser, "file-texts-disk-full");
    assert.equal(readFileSync(join(folder, "main.tex"), "utf8"), mainText);

    // With room again, the same save goes through.
    rmSync(filler);
    await dismissError();
    await app.browser.keys(["Control", "s"]);
    await waitFor(async () => readFileSync(join(folder, "main.tex"), "utf8").includes("Typed on a disk with no space left"), {
      what: "the save once there is room",
    });
  });
});
