// SyncTeX on a LuaLaTeX document in the real program, answered by our own reader (a `synctex`
// that always fails stands first on PATH, as when the distribution has none). LuaTeX writes the
// TikZ fading of page 1 as a sheet of its own numbered 1, with a 100 x 100 bp box; and the records
// of the first words of a printed line carry the line where the paragraph ended.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import {
  activeLine as activeLineIn,
  clickCompile,
  closeApp,
  openFolder,
  pdfTitle,
  restingPoint,
  screenshot,
  showLineInPdf,
  startApp,
  textOf as textIn,
  waitFor,
} from "../lib/app.mjs";

const fixture = join(dirname(fileURLToPath(import.meta.url)), "../../fixtures/synctex/lualatex-forms");

describe("SyncTeX on a LuaLaTeX document, by our own reader", () => {
  let app;
  let folder;
  let bin;
  let main;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "vellora-synctex-lualatex-"));
    main = "% !TEX program = lualatex\n" + readFileSync(join(fixture, "main.tex"), "utf8");
    writeFileSync(join(folder, "main.tex"), main);
    bin = mkdtempSync(join(tmpdir(), "vellora-no-synctex-"));
    writeFileSync(join(bin, "synctex"), "#!/bin/sh\nexit 1\n");
    chmodSync(join(bin, "synctex"), 0o755);
    app = await startApp({
      env: {
        PATH: `${bin}:${process.env.PATH}`,
        // LuaTeX's font cache, kept between runs (a fresh profile would build it anew each time).
        TEXMFVAR: join(tmpdir(), `vellora-e2e-texmf-var-${process.getuid()}`),
      },
    });
    await openFolder(app, folder, "the project");
    await clickCompile(app.browser);
    await waitFor(async () => (await pdfTitle(app.browser)) === "main.pdf · 1 page", {
      timeout: 180000,
      what: "the page",
    });
  });

  after(async () => {
    await closeApp(app);
    for (const made of [folder, bin]) if (made) rmSync(made, { recursive: true, force: true });
  });

  const lineOf = (text, needle) => text.split("\n").findIndex((line) => line.includes(needle)) + 1;
  const activeLine = () => activeLineIn(app.browser);
  const errorText = () => textIn(app.browser, '[role="alert"]');

  /** Puts the cursor on `line` of the open file and asks for its marks. */
  async function showLine(line, page) {
    const { browser } = app;
    await showLineInPdf(browser, line);
    const marks = `.pdf-page-wrap[data-page="${page}"] .pdf-sync-mark`;
    // Counted in the page: the preview may draw the marks anew while they are looked for.
    const count = () => browser.execute((selector) => document.querySelectorAll(selector).length, marks);
    await waitFor(async () => (await count()) > 0, { what: `marks on page ${page}` });
    return marks;
  }

  /** The marks' and their page's rectangles in viewport pixels. */
  const rectangles = (marks) =>
    app.browser.execute((selector) => {
      const box = (e) => {
        const r = e.getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
      };
      const found = [...document.querySelectorAll(selector)];
      return { marks: found.map(box), page: box(found[0].closest(".pdf-page-wrap")) };
    }, marks);

  test("the picture's line is marked where the picture is, not as the fading's square sheet", async () => {
    // The line declares a fading, which LuaTeX writes as a sheet of its own, and begins the picture.
    const marks = await showLine(lineOf(main, "\\tikzfading"), 1);
    await restingPoint(app.browser, marks);
    const { marks: found, page } = await rectangles(marks);
    await screenshot(app.browser, "synctex-lualatex-picture");
    for (const mark of found) {
      // The sheet's box is a square at the page's left edge; the picture is four times wider
      // than high and centred.
      assert.ok(mark.width > 2.5 * mark.height, `a wide mark: ${JSON.stringify(mark)}`);
      assert.ok(mark.left - page.left > 0.25 * page.width, `a centred mark: ${JSON.stringify(mark)}`);
    }
    assert.equal(await errorText(), null);
  });

  /** The marks of `line` sorted from the top; the cursor moves away after, so that a click shows. */
  async function marksOf(line) {
    const marks = await showLine(line, 1);
    await restingPoint(app.browser, marks);
    const { marks: found } = await rectangles(marks);
    await app.browser.keys(["Control", "End"]);
    await waitFor(async () => (await activeLine()) !== String(line), { what: `the cursor away from line ${line}` });
    return { found: found.sort((a, b) => a.top - b.top) };
  }

  /** Clicks `bp` big points into a mark of a text line (343.71 bp wide), in its middle height. */
  async function clickInto(mark, bp) {
    const scale = mark.width / 343.71;
    await app.browser
      .action("pointer")
      .move({ x: Math.round(mark.left + bp * scale), y: Math.round(mark.top + mark.height / 2), origin: "viewport" })
      .down()
      .up()
      .perform();
  }

  test("a click on page 1 opens the document's own line, not a file of the TikZ package", async () => {
    const line = lineOf(main, "The picture below fades");
    const { found } = await marksOf(line);
    assert.equal(found.length, 1);
    // On its first word: further on, some words carry the line where the page was finished.
    await clickInto(found[0], 8);
    await waitFor(async () => (await activeLine()) === String(line), { what: `line ${line} to be selected` });
    assert.equal(await errorText(), null);
  });

  test("a click on the first word of a printed line opens the line that word was typed on", async () => {
    // The paragraph's first source line runs over two printed lines; the second of them starts
    // with a word of that line whose records carry the blank line that ends the paragraph.
    const line = lineOf(main, "Boundary estimate theorem");
    const { found } = await marksOf(line);
    assert.ok(found.length >= 2, "two printed lines");
    await clickInto(found[1], 8);
    await waitFor(async () => (await activeLine()) === String(line), { what: `line ${line} to be selected` });
    await screenshot(app.browser, "synctex-lualatex-first-word");
    assert.equal(await errorText(), null);
  });
});
