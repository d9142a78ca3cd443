// What the window says when a file cannot be read as text or saved, on the real program: the
// project lives on a small file system of its own (a 1 MB tmpfs, lib/smallDisk.mjs), so that
// filling it is a real full disk and mounting it again read-only a real read-only one. Each text names the file as the project does (its path below the project
// folder), not by the absolute path the page sends, and says in words what the system refused,
// without its error number; the question before closing repeats it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { linkSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  answerDialogs,
  askedQuestions,
  dismissError,
  errorBarText,
  openFile,
  openFolder,
  programEnded,
  screenshot,
  startApp,
  typeOnNewLine,
  waitFor,
} from "../lib/app.mjs";
import { mountSmallDisk } from "../lib/smallDisk.mjs";
import { windowManagerClose } from "../lib/window.mjs";

const mainText = "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n";

describe("texts for files that cannot be read or written", () => {
  let app;
  let folder;
  let disk = null;

  before(async () => {
    app = await startApp();
    folder = join(app.profile.home, "Thesis");
    disk = mountSmallDisk(folder);
    writeFileSync(join(folder, "main.tex"), mainText);
    writeFileSync(join(folder, "latin1.tex"), Buffer.from("R\xe9sum\xe9 \xe9crit en Latin-1\n", "latin1"));
    await openFolder(app, folder);
  });

  after(async () => {
    if (app) await app.stop();
    disk?.unmount();
    app?.profile.remove();
  });

  const errorBar = () => errorBarText(app.browser);

  test("a file in another encoding than UTF-8 is refused with a text that says so", async () => {
    await (await app.browser.$('//ul[@aria-label="Project files"]//button[normalize-space()="latin1.tex"]')).click();
    const expected = "Failed to read file 'latin1.tex': the file is not UTF-8 text";
    await waitFor(async () => (await errorBar()) === expected, { what: "the refusal of latin1.tex" });
    await screenshot(app.browser, "file-texts-not-utf8");
    await dismissError(app.browser);
  });

  test("a save on a full disk says that the disk is full and leaves the file as it was", async () => {
    await openFile(app.browser, "main.tex");
    disk.fillUp();
    await typeOnNewLine(app.browser, "Typed on a disk with no space left");
    await app.browser.keys(["Control", "s"]);
    const expected = "Failed to write file 'main.tex': the disk is full";
    await waitFor(async () => (await errorBar()) === expected, { what: "the full-disk text" });
    await screenshot(app.browser, "file-texts-disk-full");
    assert.equal(readFileSync(join(folder, "main.tex"), "utf8"), mainText);

    // With room again, the same save goes through.
    disk.makeRoom();
    await dismissError(app.browser);
    await app.browser.keys(["Control", "s"]);
    await waitFor(async () => readFileSync(join(folder, "main.tex"), "utf8").includes("Typed on a disk with no space left"), {
      what: "the save once there is room",
    });
  });

  test("a save on a disk mounted read-only says so and leaves the file as it was", async () => {
    await openFile(app.browser, "main.tex");
    const before = readFileSync(join(folder, "main.tex"), "utf8");
    disk.readOnly();
    try {
      await typeOnNewLine(app.browser, "Typed on a read-only disk");
      await app.browser.keys(["Control", "s"]);
      const expected = "Failed to write file 'main.tex': the disk it is on is read-only, so nothing can be written there";
      await waitFor(async () => (await errorBar()) === expected, { what: "the read-only text" });
      await screenshot(app.browser, "file-texts-read-only");
    } finally {
      disk.writable();
    }
    assert.equal(readFileSync(join(folder, "main.tex"), "utf8"), before);
    await dismissError(app.browser);
    await app.browser.keys(["Control", "s"]);
    await waitFor(async () => readFileSync(join(folder, "main.tex"), "utf8").includes("Typed on a read-only disk"), {
      what: "the save once the disk can be written",
    });
  });

  // Last: the window closes. A file with a second name is written in place, and a copy of it is
  // kept in the program's own folder meanwhile; here that folder cannot be written.
  test("a write in place that can keep no copy says why, and the close question repeats it", async () => {
    const { browser, profile } = app;
    await openFile(browser, "main.tex");
    mkdirSync(join(folder, "old"));
    linkSync(join(folder, "main.tex"), join(folder, "old", "main.tex"));
    const before = readFileSync(join(folder, "main.tex"), "utf8");
    const records = join(profile.appDataDir, "unfinished-writes");
    mkdirSync(records, { recursive: true });
    execFileSync("mount", ["--bind", records, records]);
    try {
      execFileSync("mount", ["-o", "remount,bind,ro", records]);
      await typeOnNewLine(browser, "Typed with no room for a copy");
      await browser.keys(["Control", "s"]);
      const refusal =
        "Failed to write file 'main.tex': it was left as it was, since it must be written in place (it has other " +
        "names, or its folder cannot be written) and no copy of it could be kept first in the program's own folder: " +
        "the disk it is on is read-only, so nothing can be written there";
      await waitFor(async () => (await errorBar()) === refusal, { what: "the text of the write in place" });
      await screenshot(browser, "file-texts-no-copy");

      answerDialogs(profile, "Close without saving");
      await windowManagerClose();
      await waitFor(async () => askedQuestions(profile).length === 1, { what: "the question before closing" });
      assert.equal(
        askedQuestions(profile)[0].message,
        `Could not save main.tex: ${refusal}\n\nClose without saving? The changes will be lost.`,
      );
      await waitFor(() => programEnded(profile), { what: "the program to end" });
    } finally {
      execFileSync("umount", [records]);
    }
    assert.equal(readFileSync(join(folder, "main.tex"), "utf8"), before);
    assert.equal(readFileSync(join(folder, "old", "main.tex"), "utf8"), before);
  });
});
