// The PDF preview on the real program: pdf.js parses in its worker and draws the compiled pages,
// a new revision and the zoom redraw them, and a broken file shows the failure box.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  clickCompile,
  closeApp,
  openFile,
  openFileName,
  openFolder,
  pdfTitle,
  restingPoint,
  screenshot,
  showLineInPdf,
  startApp,
  textOf as textIn,
  waitFor,
} from "../lib/app.mjs";

const pages = (count) =>
  Array.from({ length: count }, (_, i) => `\\section{Page ${i + 1}}\nText on page ${i + 1}.\n`).join("\\newpage\n");

describe("PDF preview", () => {
  let app;
  let folder;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "vellora-pdf-"));
    writeFileSync(
      join(folder, "main.tex"),
      "% !TEX program = pdflatex\n\\documentclass{article}\n\\begin{document}\n\\input{pages}\n\\end{document}\n",
    );
    writeFileSync(join(folder, "pages.tex"), pages(3));
    app = await startApp();
  });

  after(async () => {
    await closeApp(app);
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  const textOf = (selector) => textIn(app.browser, selector);
  const title = () => pdfTitle(app.browser);
  const compile = () => clickCompile(app.browser);
  const click = async (label) => (await app.browser.$(`[aria-label="${label}"]`)).click();
  // Pages the column is laid out for (pages of one size, 12 px apart); counted in the page: the
  // column may replace its page elements between two driver calls.
  const laidOutPages = () =>
    app.browser.execute(() => {
      const column = document.querySelector('[data-testid="pdf-pages"]');
      const first = column.querySelector('.pdf-page-wrap[data-page="1"]');
      return first ? Math.round((column.offsetHeight - 12) / (first.offsetHeight + 12)) : 0;
    });

  /** Page numbers whose canvas holds pixels that are not white (pdf.js really drew them). */
  const inkedPages = () =>
    app.browser.execute(() =>
      [...document.querySelectorAll(".pdf-page-wrap")]
        .filter((wrap) => {
          const canvas = wrap.querySelector("canvas");
          if (!canvas || canvas.width === 0) return false;
          const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
          for (let i = 0; i < data.length; i += 4) if (data[i] < 200 && data[i + 3] > 0) return true;
          return false;
        })
        .map((wrap) => Number(wrap.dataset.page)),
    );

  // The worker is handed to pdf.js as a port, so pdf.js has no main-thread fallback: drawn pages
  // prove that the worker runs.
  test("compiling shows the pages, drawn by pdf.js's worker from the embedded files only", async () => {
    const { browser } = app;
    await browser.execute(() => {
      window.__policyViolations = [];
      document.addEventListener("securitypolicyviolation", (e) =>
        window.__policyViolations.push(`${e.violatedDirective} ${e.blockedURI}`),
      );
    });
    await openFolder(app, folder, "the project");
    await compile();
    await waitFor(async () => (await title()) === "main.pdf · 3 pages", { timeout: 60000, what: "three pages" });
    await waitFor(async () => (await laidOutPages()) === 3, { what: "three pages laid out" });
    await waitFor(async () => (await inkedPages()).includes(1), { what: "page 1 to be drawn" });

    // Anything the page tried to load from elsewhere, or to run unsafely, the policy refused and reported.
    assert.deepEqual(await browser.execute(() => window.__policyViolations), []);
  });

  test("a new revision with more pages replaces the old one", async () => {
    writeFileSync(join(folder, "pages.tex"), pages(5));
    await compile();
    await waitFor(async () => (await title()) === "main.pdf · 5 pages", { timeout: 60000, what: "five pages" });
    await waitFor(async () => (await laidOutPages()) === 5, { what: "five pages laid out" });
    await waitFor(async () => (await inkedPages()).includes(1), { what: "the new page 1 to be drawn" });
  });

  test("zooming in from fit gives 125 % and pages drawn at that scale", async () => {
    await click("Zoom in");
    await waitFor(async () => (await textOf('[data-testid="pdf-zoom"]')) === "125%", { what: "the zoom label" });
    await waitFor(
      async () => (await (await app.browser.$('.pdf-page-wrap[data-page="1"]')).getAttribute("data-scale")).startsWith("1.2"),
      { what: "pages at 125 %" },
    );
    assert.equal(await (await app.browser.$('[aria-label="Fit width"]')).getAttribute("aria-pressed"), "false");
    await waitFor(async () => (await inkedPages()).includes(1), { what: "page 1 at 125 %" });
    await screenshot(app.browser, "pdf-preview");
  });

  test("full screen covers the whole window, and Escape leaves it", async () => {
    const { browser } = app;
    const cover = () =>
      browser.execute(() => {
        const r = document.querySelector('[role="region"][aria-label="PDF preview"]').getBoundingClientRect();
        return r.left === 0 && r.top === 0 && r.width === window.innerWidth && r.height === window.innerHeight;
      });
    assert.equal(await cover(), false);
    await click("Full screen");
    await waitFor(cover, { what: "the preview to cover the window" });
    await browser.keys("Escape");
    await waitFor(async () => !(await cover()), { what: "full screen to end" });
    assert.ok(await (await browser.$('[aria-label="Full screen"]')).isExisting());
  });

  test("Show in PDF marks the cursor's line, and a click on that line opens its source", async () => {
    const { browser } = app;
    await openFile(browser, "pages.tex");
    // Line 5 of pages.tex: "Text on page 2."
    await showLineInPdf(browser, 5);
    const mark = '.pdf-page-wrap[data-page="2"] .pdf-sync-mark';
    await waitFor(async () => (await browser.$$(mark)).length > 0, { what: "the marks on page 2" });
    // The mark can reach past the pane at this zoom: its visible part's middle.
    await restingPoint(browser, mark);
    await screenshot(browser, "pdf-synctex");
    await openFile(browser, "main.tex");
    const point = await restingPoint(browser, mark);
    assert.ok(point.visible, "the mark is in view");
    await browser.action("pointer").move({ x: point.x, y: point.y, origin: "viewport" }).down().up().perform();
    await waitFor(async () => (await openFileName(browser)) === "pages.tex", { what: "pages.tex to open" });
    await waitFor(async () => (await textOf(".cm-activeLineGutter")) === "5", { what: "line 5 to be selected" });
  });

  test("a file that is not a valid PDF shows the failure box, and Try again reads it again", async () => {
    const pdf = join(folder, "main.pdf");
    const good = readFileSync(pdf);
    writeFileSync(pdf, "%PDF-1.5\nthis is not a PDF at all\n");
    await click("Reload PDF");
    const alert = '[role="alert"]';
    await waitFor(async () => (await textOf(alert)) !== null, { what: "the failure box" });
    const text = await textOf(alert);
    assert.match(text, /The PDF could not be displayed\./);
    assert.match(text, /The file is not a valid PDF \(.+\)\./);
    // Named as the project names it, never by its full path on the machine.
    assert.ok(text.includes("main.pdf") && !text.includes(folder), text);
    await screenshot(app.browser, "pdf-preview-error");

    writeFileSync(pdf, good);
    await (await app.browser.$("//button[normalize-space()='Try again']")).click();
    await waitFor(async () => (await title()) === "main.pdf · 5 pages", { what: "the pages again" });
    assert.equal(await textOf(alert), null);
  });
});
