// The PDF preview at rest, for the specs that try it over window sizes, page counts and zooms:
// once a document is shown, nothing in the preview is laid out again while nobody touches it (a
// page about as tall as the pane used to bring the scroll bar, lose it to a narrower fit, and so on
// every frame), and every real click on a page reaches it and shows its source.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  activeLine,
  clickCompile,
  closeApp,
  openFolder,
  pdfTitle,
  restingPoint,
  screenshot,
  showLineInPdf,
  startApp,
  textOf,
  waitFor,
} from "./app.mjs";
import { resizeWindow } from "./window.mjs";

/**
 * The common laptop and desktop sizes; at 1280×720 and 1360×768 a one-page document fitted to the
 * pane's width is about as tall as the pane.
 */
export const windowSizes = [
  [1024, 768],
  [1280, 720],
  [1280, 800],
  [1360, 768],
  [1366, 768],
  [1920, 1080],
];
// main.tex's lines holding the two paragraphs of page 1, the clicks' targets.
const firstLine = 4;
const secondLine = 6;
const clicks = 10;

/**
 * What the preview does over `frames` animation frames: how often the scroll area was resized,
 * how many changes the page column saw, the widths page 1 had, and whether page 1 is drawn.
 */
function watchPreview(frames, done) {
  const scroll = document.querySelector('[data-testid="pdf-scroll"]');
  const column = document.querySelector('[data-testid="pdf-pages"]');
  const page = () => column.querySelector('.pdf-page-wrap[data-page="1"]');
  // An observer reports once as it starts: that report is not a resize.
  let resizes = -1;
  const resize = new ResizeObserver(() => resizes++);
  resize.observe(scroll);
  let changes = 0;
  const mutations = new MutationObserver((records) => (changes += records.length));
  mutations.observe(column, { childList: true, subtree: true, attributes: true });
  const widths = new Set();
  let frame = 0;
  const step = () => {
    changes += mutations.takeRecords().length;
    widths.add(page()?.offsetWidth ?? 0);
    if (++frame < frames) return requestAnimationFrame(step);
    resize.disconnect();
    mutations.disconnect();
    const canvas = page()?.querySelector("canvas");
    done({
      resizes,
      changes,
      widths: [...widths],
      drawn: Boolean(canvas && canvas.width > 0),
      paneWidth: scroll.clientWidth,
      scale: Number(page()?.dataset.scale ?? 0),
    });
  };
  requestAnimationFrame(step);
}

/**
 * Tests, for each of `cases` ({ pages, zoom }: "fit" or 0.75) at each of `sizes` in turn, that the
 * preview of a document of that many pages comes to rest and that every click on page 1 shows its
 * source. One program serves them all; a case's document is compiled when it comes up.
 */
export function previewAtRest(title, cases, sizes = windowSizes) {
  describe(title, () => {
    let app;
    let folder;
    let shownPages = 0;
    // Where the two paragraphs sit on page 1, as fractions of its width and height.
    const targets = new Map();

    before(async () => {
      folder = mkdtempSync(join(tmpdir(), "vellora-pdf-rest-"));
      writeFileSync(
        join(folder, "main.tex"),
        "% !TEX program = pdflatex\n\\documentclass{article}\n\\begin{document}\n" +
          "The first paragraph of the first page.\n\n" +
          "The second paragraph of the first page.\n\\input{more}\n\\end{document}\n",
      );
      app = await startApp();
    });

    after(async () => {
      if (app) await app.browser.setWindowSize(1280, 800).catch(() => {});
      await closeApp(app);
      if (folder) rmSync(folder, { recursive: true, force: true });
    });

    const watch = (frames) => app.browser.executeAsync(watchPreview, frames);
    const press = async (label) => (await app.browser.$(`[aria-label="${label}"]`)).click();

    /** Compiles the document at `pages` pages (the same first page each time) and shows it. */
    async function showPages(pages) {
      if (shownPages === pages) return;
      const more = Array.from({ length: pages - 1 }, (_, i) => `\\newpage\nText on page ${i + 2}.\n`).join("");
      writeFileSync(join(folder, "more.tex"), more);
      if (shownPages === 0) await openFolder(app, folder, "the project");
      await clickCompile(app.browser);
      const title = `main.pdf · ${pages} ${pages === 1 ? "page" : "pages"}`;
      await waitFor(async () => (await pdfTitle(app.browser)) === title, { timeout: 60000, what: title });
      shownPages = pages;
    }

    async function setZoom(zoom) {
      const label = zoom === "fit" ? "Fit" : `${Math.round(zoom * 100)}%`;
      if ((await textOf(app.browser, '[data-testid="pdf-zoom"]')) === label) return;
      await press("Fit width");
      if (zoom !== "fit") {
        assert.equal(zoom, 0.75, "one step out from fit");
        await press("Zoom out");
      }
      const shown = () => textOf(app.browser, '[data-testid="pdf-zoom"]');
      await waitFor(async () => (await shown()) === label, { what: `zoom ${label}` });
    }

    /** Where, found through forward search, the paragraph of `line` sits on page 1. */
    async function learnTarget(line) {
      await showLineInPdf(app.browser, line);
      const mark = '.pdf-page-wrap[data-page="1"] .pdf-sync-mark';
      // Looked for in the page: the marks may be drawn anew between two driver calls.
      const marked = () => app.browser.execute((selector) => document.querySelector(selector) !== null, mark);
      await waitFor(marked, { what: `the mark of line ${line}` });
      await restingPoint(app.browser, mark);
      return app.browser.execute((selector) => {
        const box = document.querySelector(selector).getBoundingClientRect();
        const page = document.querySelector('.pdf-page-wrap[data-page="1"]').getBoundingClientRect();
        return {
          x: (box.left + box.width / 4 - page.left) / page.width,
          y: (box.top + box.height / 2 - page.top) / page.height,
        };
      }, mark);
    }

    /** Clicks page 1 where the paragraph of `line` is, as a person would. */
    async function clickParagraph(line) {
      const target = targets.get(line);
      const point = await app.browser.execute(
        ({ x, y }) => {
          const page = document.querySelector('.pdf-page-wrap[data-page="1"]').getBoundingClientRect();
          const pane = document.querySelector('[data-testid="pdf-scroll"]').getBoundingClientRect();
          const at = { x: Math.round(page.left + x * page.width), y: Math.round(page.top + y * page.height) };
          return { ...at, inPane: at.x > pane.left && at.x < pane.right && at.y > pane.top && at.y < pane.bottom };
        },
        target,
      );
      assert.ok(point.inPane, `the paragraph of line ${line} is in the pane: ${JSON.stringify(point)}`);
      await app.browser.action("pointer").move({ x: point.x, y: point.y, origin: "viewport" }).down().up().perform();
    }

    for (const { pages, zoom } of cases) {
      for (const [width, height] of sizes) {
        const zoomName = zoom === "fit" ? "fit width" : `${zoom * 100} %`;
        const name = `${pages} ${pages === 1 ? "page" : "pages"} at ${zoomName}, ${width}×${height}`;
        test(`${name}: the preview settles and every click on the page shows its source`, async () => {
          const { browser } = app;
          await showPages(pages);
          if (targets.size === 0) {
            // Learnt where the page is seen whole, with room to spare.
            await resizeWindow(browser, 1920, 1080);
            const first = await learnTarget(firstLine);
            const second = await learnTarget(secondLine);
            targets.set(firstLine, first).set(secondLine, second);
          }
          await setZoom(zoom);
          await resizeWindow(browser, width, height);
          await browser.execute(() => {
            document.querySelector('[data-testid="pdf-scroll"]').scrollTop = 0;
          });

          let seen;
          await waitFor(
            async () => {
              seen = await watch(20);
              return seen.drawn && seen.resizes === 0 && seen.changes === 0 && seen.widths.length === 1;
            },
            { what: "the preview to settle" },
          ).catch((failure) => {
            throw new Error(`${failure.message}: over 20 frames ${JSON.stringify(seen)}`);
          });
          // Sixty frames more at rest: no resize, no new layout, one width.
          const idle = await watch(60);
          assert.deepEqual(
            { resizes: idle.resizes, changes: idle.changes, widths: idle.widths.length },
            { resizes: 0, changes: 0, widths: 1 },
            JSON.stringify(idle),
          );
          if (zoom === "fit") {
            assert.ok(Math.abs(idle.widths[0] - (idle.paneWidth - 24)) <= 1, `page 1 fills the pane: ${JSON.stringify(idle)}`);
          } else {
            assert.ok(Math.abs(idle.scale - zoom) < 0.01, `page 1 at ${zoom}: ${JSON.stringify(idle)}`);
          }

          // Each click lands: the cursor goes to the paragraph clicked, back and forth.
          for (let click = 1; click <= clicks; click++) {
            const line = Number(await activeLine(browser)) === firstLine ? secondLine : firstLine;
            await clickParagraph(line);
            await waitFor(async () => (await activeLine(browser)) === String(line), {
              what: `click ${click} of ${clicks} to put the cursor on line ${line}`,
            });
          }
          await screenshot(browser, `pdf-rest-${pages}p-${zoom === "fit" ? "fit" : zoom * 100}-${width}x${height}`);
        });
      }
    }
  });
}
