// Opens a 200-page PDF in the real program's preview at 300 % and reports the canvas pixels the
// preview holds while the reader moves through the document, against what drawing every page
// would take. Not a test: it prints figures. Run it through bench/pdf_preview_memory.sh.
import { resolve } from "node:path";
import { answerDialogs, startApp, textOf, waitFor } from "../tests/e2e/lib/app.mjs";
import { longPdfProject } from "./lib/documents.mjs";

const pageCount = Number(process.argv[2] ?? 200);
const work = resolve(process.argv[3] ?? "build/bench/pdf-preview");

longPdfProject(work, pageCount);
const app = await startApp();
const { browser, profile } = app;
const figures = () =>
  browser.execute(() => {
    const column = document.querySelector('[data-testid="pdf-pages"]');
    const canvases = [...column.querySelectorAll("canvas")];
    const drawn = canvases.filter((c) => c.width > 0);
    const scroll = document.querySelector('[data-testid="pdf-scroll"]');
    return {
      held: Number(column.dataset.canvasPixels),
      inColumn: drawn.reduce((sum, c) => sum + c.width * c.height, 0),
      drawnPages: drawn.map((c) => Number(c.closest(".pdf-page-wrap").dataset.page)),
      pages: column.querySelectorAll(".pdf-page-wrap").length,
      scrollHeight: scroll.scrollHeight,
      pixelRatio: window.devicePixelRatio || 1,
    };
  });

try {
  answerDialogs(profile, work);
  await (await browser.$("//button[contains(., 'Open folder')]")).click();
  const pagesText = `main.pdf · ${pageCount} pages`;
  await waitFor(async () => (await textOf(browser, '[data-testid="pdf-title"]')) === pagesText, {
    timeout: 60000,
    what: "the PDF",
  });
  for (let i = 0; i < 4; i++) await (await browser.$('[aria-label="Zoom in"]')).click();
  await waitFor(
    // The scale shown is the drawn width, rounded down to whole pixels, over the width in points.
    async () => Number(await (await browser.$('.pdf-page-wrap[data-page="1"]')).getAttribute("data-scale")) > 2.99,
    { timeout: 60000, what: "pages at 300 %" },
  );
  const rows = [];
  let most = 0;
  for (const fraction of [0, 0.25, 0.5, 0.75, 1]) {
    await browser.execute((f) => {
      const scroll = document.querySelector('[data-testid="pdf-scroll"]');
      scroll.scrollTop = f * (scroll.scrollHeight - scroll.clientHeight);
    }, fraction);
    // Wait until every page in view is drawn and no page far away still holds a canvas.
    await waitFor(
      () =>
        browser.execute(() => {
          const scroll = document.querySelector('[data-testid="pdf-scroll"]');
          const top = scroll.scrollTop;
          const height = scroll.clientHeight;
          return [...document.querySelectorAll(".pdf-page-wrap")].every((wrap) => {
            const drawn = (wrap.querySelector("canvas")?.width ?? 0) > 0;
            const bottom = wrap.offsetTop + wrap.offsetHeight;
            const inView = bottom > top && wrap.offsetTop < top + height;
            const far = bottom < top - height || wrap.offsetTop > top + 2 * height;
            return inView ? drawn : far ? !drawn : true;
          });
        }),
      { timeout: 60000, what: "the drawing to settle" },
    );
    most = Math.max(most, (await figures()).held);
    rows.push({ fraction, ...(await figures()) });
  }
  // Only the pages near the view have elements; every page of this document has the first's size.
  const allPages = await browser.execute((pageCount) => {
    const wrap = document.querySelector('.pdf-page-wrap[data-page="1"]') ?? document.querySelector(".pdf-page-wrap");
    const ratio = window.devicePixelRatio || 1;
    return pageCount * Math.floor(parseFloat(wrap.style.width) * ratio) * Math.floor(parseFloat(wrap.style.height) * ratio);
  }, pageCount);
  const mb = (pixels) => `${((pixels * 4) / 1e6).toFixed(1)} MB`;
  console.log(`PDF preview at 300 %: ${pageCount} pages, device pixel ratio ${rows[0].pixelRatio}`);
  for (const r of rows) {
    console.log(
      `  scrolled to ${String(r.fraction * 100).padStart(3)} %: ${r.held} canvas pixels held (${mb(r.held)}), ` +
        `pages drawn ${r.drawnPages.join(",")}`,
    );
  }
  console.log(`  most held at these positions: ${most} pixels (${mb(most)})`);
  console.log(`  every page drawn would hold: ${allPages} pixels (${mb(allPages)})`);
} finally {
  await app.stop();
  profile.remove();
}
