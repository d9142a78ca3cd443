// Builds on a disk that fills up, on the real program with the installed TeX: the project lives on
// a small file system of its own (a 1 MB tmpfs, lib/smallDisk.mjs), so that filling it is a real
// full disk and mounting it again read-only a real read-only one.
//
// After a save that the disk refused, F5 and the Compile button build nothing; the earlier build's
// badge must not stay beside the refusal, where its OK reads as the answer about the text in the
// editor. A build that the disk cuts short must fail and say so in words, whatever the engine's exit
// status: XeTeX writes a PDF of a few KB and says "Output written", pdfTeX gives up with its own
// error line. A build that wrote its PDF whole but lost its SyncTeX file to the full disk (pdfTeX
// and LuaTeX drop it without a word) says so in a warning. No text on screen names the project's
// folder by its full path.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  clickCompile,
  dismissError,
  errorBarText,
  openFolder,
  pdfTitle,
  screenshot,
  sleep,
  startApp,
  textOf,
  typeOnNewLine,
  waitFor,
} from "../lib/app.mjs";
import { mountSmallDisk } from "../lib/smallDisk.mjs";

const compileTimeout = 240000;
// 28 pages: its PDF (about 95 KB) and SyncTeX file (about 105 KB) fit on the disk while it has room.
const mainText = [
  "% !TEX program = xelatex",
  "\\documentclass{article}",
  "\\usepackage{lipsum}",
  "\\begin{document}",
  "\\lipsum[1-50]",
  "\\lipsum[1-50]",
  "\\lipsum[1-50]",
  "\\end{document}",
  "",
].join("\n");

describe("builds on a disk that fills up", () => {
  let app;
  let folder;
  let disk = null;

  before(async () => {
    app = await startApp();
    folder = join(app.profile.home, "Report");
    disk = mountSmallDisk(folder);
    writeFileSync(join(folder, "main.tex"), mainText);
    await openFolder(app, folder);
  });

  after(async () => {
    if (app) await app.stop();
    disk?.unmount();
    app?.profile.remove();
  });

  const errorBar = () => errorBarText(app.browser);
  const badge = () => textOf(app.browser, '[data-testid="compile-badge"]');
  const compiling = () =>
    app.browser.execute(() => [...document.querySelectorAll("header button")].some((b) => b.textContent.includes("Compiling")));
  /** The problems listed, as "Error: message". */
  const problems = () =>
    app.browser.execute(() =>
      [...document.querySelectorAll('[data-testid="problem-row"]')].map(
        (row) => `${row.querySelector('[role="img"]')?.getAttribute("aria-label")}: ${row.querySelector("span > span")?.textContent}`,
      ),
    );
  /** Every text the window shows (not the tooltips held in attributes). */
  const shownText = () => app.browser.execute(() => document.body.innerText);

  /** Presses F5 and waits for the build it starts to end with a badge; answers the badge. */
  async function build(what) {
    await app.browser.keys("F5");
    // The earlier badge stays until the save is done and the build starts.
    await waitFor(compiling, { what: `${what} to start` });
    let shown = null;
    await waitFor(async () => !(await compiling()) && (shown = await badge()) !== null, {
      timeout: compileTimeout,
      what,
    });
    return shown;
  }

  test("after a refused save no badge says OK beside the refusal, and the earlier PDF stays in view", async () => {
    const { browser } = app;
    assert.match(await build("the first build"), /^OK/);
    await waitFor(async () => (await pdfTitle(browser)) === "main.pdf · 28 pages", { what: "the first PDF" });

    const refusals = [
      {
        name: "F5 on a full disk",
        typed: "Typed on a disk without space",
        refuse: () => disk.fillUp(),
        allow: () => disk.makeRoom(),
        start: () => browser.keys("F5"),
        reason: "Failed to write file 'main.tex': the disk is full",
      },
      {
        name: "the Compile button on a read-only disk",
        typed: "Typed on a read-only disk",
        refuse: () => disk.readOnly(),
        allow: () => disk.writable(),
        start: () => clickCompile(browser),
        reason: "Failed to write file 'main.tex': the disk it is on is read-only, so nothing can be written there",
      },
    ];
    for (const { name, typed, refuse, allow, start, reason } of refusals) {
      refuse();
      try {
        await typeOnNewLine(browser, typed);
        await start();
        await waitFor(async () => (await errorBar()) === reason, { what: `the refusal after ${name}` });
        // A build would start at once and wipe the bar; give it time to show that none does.
        await sleep(2000);
        await screenshot(browser, `build-disk-full-refused-${name.split(" ").at(-2)}`);
        assert.equal(await errorBar(), reason, `the reason stays after ${name}`);
        assert.equal(await badge(), null, `no badge beside the refusal after ${name}`);
        assert.equal(await pdfTitle(browser), "main.pdf · 28 pages", `the earlier PDF stays after ${name}`);
      } finally {
        allow();
      }
      // With room again, the same key builds the text shown.
      await dismissError(browser);
      assert.match(await build(`the build once ${name} can be saved`), /^OK/);
    }
  });

  test("a build whose PDF the disk cut short failed, says why in words, and names no full path", async () => {
    const { browser } = app;
    // Room for the sources' saves, not for the outputs.
    disk.fillLeaving(48 * 1024);
    const xelatex = await build("the XeLaTeX build on a nearly full disk");
    await screenshot(browser, "build-disk-full-xelatex");
    assert.match(xelatex, /^\d+ errors?$/, `the badge after a PDF cut short: ${xelatex}`);
    const found = await problems();
    assert.ok(found.includes("Error: Failed to write the build's output: the disk is full"), found.join("\n"));
    assert.ok(found.includes("Error: 'main.pdf' was cut short: the build could not write all of it"), found.join("\n"));
    // The preview keeps the last PDF that was written whole.
    assert.equal(await pdfTitle(browser), "main.pdf · 28 pages");
    assert.ok(!(await shownText()).includes(folder), "no text names the folder by its full path");

    // Read again, the cut PDF is refused; the refusal names it as the project does.
    await (await browser.$('button[aria-label="Reload PDF"]')).click();
    const failure = await browser.$('[data-testid="pdf-failure-file"]');
    await failure.waitForExist({ timeout: 20000 });
    assert.equal(await failure.getText(), "main.pdf");
    await screenshot(browser, "build-disk-full-cut-pdf");
    assert.ok(!(await shownText()).includes(folder), "the preview's refusal names no full path");

    // pdfTeX gives up with an error line of its own, at times without the system's reason.
    await (await browser.$('button[aria-haspopup="listbox"]')).click();
    await (await browser.$('//ul[@aria-label="Engine"]//button[normalize-space()="pdfLaTeX"]')).click();
    // The outputs of the build before would make room as the engine writes over them.
    for (const output of ["main.pdf", "main.synctex.gz", "main.log", "main.aux"]) rmSync(join(folder, output), { force: true });
    disk.fillLeaving(48 * 1024);
    const pdflatex = await build("the pdfLaTeX build on a nearly full disk");
    await screenshot(browser, "build-disk-full-pdflatex");
    assert.match(pdflatex, /^\d+ errors?$/, `the badge after pdfTeX gave up: ${pdflatex}`);
    const written = (await problems()).filter((p) => p.startsWith("Error: Failed to write the build's output"));
    assert.deepEqual(
      written.map((p) => /^Error: Failed to write the build's output(: the disk is full|; the disk may be full)$/.test(p)),
      [true],
      written.join("\n"),
    );
    assert.ok(!(await shownText()).includes(folder), "no text names the folder by its full path");

    // With room again, the same build goes through.
    disk.makeRoom();
    assert.match(await build("the build once there is room"), /^OK/);
  });

  test("a build that wrote its PDF whole but could not write its SyncTeX file says so", async () => {
    const { browser } = app;
    const lost =
      "Warning: The SyncTeX file 'main.synctex.gz' could not be written (the disk may be full): the PDF and the source " +
      "cannot be linked until a build writes it";
    const whole = (path) => {
      const bytes = existsSync(path) ? readFileSync(path) : Buffer.alloc(0);
      return bytes.subarray(0, 5).toString() === "%PDF-" && bytes.subarray(-1024).includes("%%EOF");
    };
    // Where the disk fills decides what the engine loses, the PDF or the SyncTeX file: the room
    // left grows until a build ends with a whole PDF and no SyncTeX file beside it.
    const seen = [];
    for (const [engine, fromKb] of [
      ["LuaLaTeX", 120],
      ["pdfLaTeX", 184],
    ]) {
      await (await browser.$('button[aria-haspopup="listbox"]')).click();
      await (await browser.$(`//ul[@aria-label="Engine"]//button[normalize-space()=${JSON.stringify(engine)}]`)).click();
      for (let kb = fromKb; kb <= fromKb + 160; kb += 16) {
        disk.makeRoom();
        for (const output of ["main.pdf", "main.synctex.gz", "main.log", "main.aux"]) rmSync(join(folder, output), { force: true });
        disk.fillLeaving(kb * 1024);
        const badgeShown = await build(`the ${engine} build with ${kb} KB left`);
        if (!whole(join(folder, "main.pdf")) || existsSync(join(folder, "main.synctex.gz"))) continue;
        await screenshot(browser, `build-disk-full-synctex-${engine}`);
        seen.push({ engine, badge: /^OK · \d+w$/.test(badgeShown), warned: (await problems()).includes(lost) });
        break;
      }
    }
    disk.makeRoom();
    assert.deepEqual(seen, [
      { engine: "LuaLaTeX", badge: true, warned: true },
      { engine: "pdfLaTeX", badge: true, warned: true },
    ]);
  });
});
