// The PDF preview on a long document whose later pages have another size: the pages show as soon
// as the first is known, and every page takes its own size once known, without the reader having
// to scroll to it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { closeApp, openFolder, pdfTitle, screenshot, startApp, waitFor } from "../lib/app.mjs";

const portraitPages = 30;
const pageCount = 60;

describe("PDF preview of a long document with pages of two sizes", () => {
  let app;
  let folder;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "vellora-pdf-long-"));
    const pages = Array.from({ length: pageCount }, (_, i) => {
      // From page 31 on the pages are Letter turned sideways.
      const turn = i === portraitPages ? "\\pdfpagewidth=792bp \\pdfpageheight=612bp\n" : "";
      return `${turn}\\section*{Page ${i + 1}}\nText on page ${i + 1}.\n`;
    }).join("\\newpage\n");
    writeFileSync(
      join(folder, "main.tex"),
      "\\documentclass{article}\n\\pdfpagewidth=612bp \\pdfpageheight=792bp\n" +
        `\\begin{document}\n${pages}\\end{document}\n`,
    );
    execFileSync("pdflatex", ["-interaction=nonstopmode", "main.tex"], { cwd: folder, stdio: "ignore" });
    app = await startApp();
  });

  after(async () => {
    await closeApp(app);
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  /** Width over height of the page elements and of the drawn canvases, by page number. */
  const shapes = () =>
    app.browser.execute(() =>
      [...document.querySelectorAll(".pdf-page-wrap")].map((wrap) => {
        const canvas = wrap.querySelector("canvas");
        return {
          page: Number(wrap.dataset.page),
          element: wrap.offsetWidth / wrap.offsetHeight,
          canvas: canvas && canvas.width > 0 ? canvas.width / canvas.height : null,
        };
      }),
    );
  const landscape = 792 / 612;
  const portrait = 612 / 792;
  const near = (a, b) => Math.abs(a - b) < 0.02;

  test("every page takes its own size, the later ones without being scrolled to", async () => {
    const { browser } = app;
    await openFolder(app, folder, "the project");
    await waitFor(async () => (await pdfTitle(browser)) === `main.pdf · ${pageCount} pages`, {
      timeout: 60000,
      what: "the PDF",
    });
    // Only the pages near the view have elements: the column's height tells every page's size.
    await waitFor(
      async () => {
        const shown = await shapes();
        const column = await browser.execute(() => {
          const first = document.querySelector('.pdf-page-wrap[data-page="1"]');
          const height = document.querySelector('[data-testid="pdf-pages"]').offsetHeight;
          return first && { height, width: first.offsetWidth, portraitHeight: first.offsetHeight };
        });
        if (!column) return false;
        // Fitted to the pane, pages of both kinds are as wide; a page turned sideways is 612/792 as high.
        const expected =
          12 +
          portraitPages * (column.portraitHeight + 12) +
          (pageCount - portraitPages) * (column.width / landscape + 12);
        return (
          Math.abs(column.height - expected) <= pageCount - portraitPages &&
          shown.every((p) => near(p.element, p.page > portraitPages ? landscape : portrait))
        );
      },
      { timeout: 60000, what: "every page at its own size" },
    );
    const first = (await shapes()).find((p) => p.page === 1);
    assert.ok(first.canvas !== null && near(first.canvas, portrait), "page 1 is drawn upright");
  });

  test("a page scrolled to is drawn at its own size", async () => {
    const { browser } = app;
    // Page 45 gets its element once the view comes near it: a view at a time towards it, then onto it.
    await waitFor(
      () =>
        browser.execute(() => {
          const scroll = document.querySelector('[data-testid="pdf-scroll"]');
          const wrap = document.querySelector('.pdf-page-wrap[data-page="45"]');
          if (wrap) {
            scroll.scrollTop = wrap.offsetTop;
            return true;
          }
          const shown = [...document.querySelectorAll(".pdf-page-wrap")].map((w) => Number(w.dataset.page));
          scroll.scrollTop += (Math.max(...shown) < 45 ? 1 : -1) * scroll.clientHeight;
          return false;
        }),
      { what: "page 45 to come near the view" },
    );
    const page45 = async () => (await shapes()).find((p) => p.page === 45);
    await waitFor(async () => (await page45())?.canvas != null, { timeout: 30000, what: "page 45 to be drawn" });
    assert.ok(near((await page45()).canvas, landscape), "page 45 is drawn sideways");
    await screenshot(browser, "pdf-long-landscape");
  });
});
