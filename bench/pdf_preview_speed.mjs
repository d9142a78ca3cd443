// The PDF preview on long documents in the real program: how soon the first page is drawn after
// the PDF's bytes have been read (for 300 and 1,000 pages, on opening the project and on
// "Reload PDF"), and how smoothly the reader scrolls through 1,000 pages. Not a test: it prints
// figures. Run it through bench/pdf_preview_speed.sh.
import { resolve } from "node:path";
import { longPdfProject } from "./lib/documents.mjs";
import { cpuTimes, harness, loadAverage, median, report, sleep, startTimed } from "./lib/measure.mjs";

const reloads = Number(process.argv[2] ?? 5);
const work = resolve(process.argv[3] ?? "build/bench/pdf-speed");
const { answerDialogs, textOf, waitFor } = harness;

/** Notes, in the page, when each read_pdf answer's bytes are in hand and when a new set of pages
 * has been put on screen (the column replaces its pages once the visible ones are drawn) and painted. */
function watchPreview() {
  const bench = { read: [], shown: [] };
  window.__pdfBench = bench;
  const fetchOriginal = window.fetch;
  window.fetch = async (url, init) => {
    const response = await fetchOriginal(url, init);
    if (String(url).endsWith("/read_pdf")) {
      const bytes = response.arrayBuffer.bind(response);
      response.arrayBuffer = async () => {
        const buffer = await bytes();
        bench.read.push(performance.now());
        return buffer;
      };
    }
    return response;
  };
  let lastFirst = null;
  new MutationObserver(() => {
    const first = document.querySelector('[data-testid="pdf-pages"] .pdf-page-wrap');
    if (!first || first === lastFirst) return;
    lastFirst = first;
    requestAnimationFrame(() => {
      performance.mark("pdf:frame");
      setTimeout(() => bench.shown.push(performance.now()), 0);
    });
  }).observe(document.body, { subtree: true, childList: true });
}

/** The delay from the `load`-th read to the first pages shown after it, once there are such. */
const delayOf = (browser, load) =>
  browser.execute((load) => {
    const { read, shown } = window.__pdfBench;
    const after = read[load] === undefined ? undefined : shown.find((t) => t > read[load]);
    return after === undefined ? null : after - read[load];
  }, load);

/** Where the time of the `load`-th opening went: each mark of the preview's path since the previous
 * pages were shown, in ms from the read (pdf.js's start may come before it). */
const splitOf = (browser, load) =>
  browser.execute((load) => {
    const { read, shown } = window.__pdfBench;
    const since = load === 0 ? 0 : shown.find((t) => t > read[load - 1]);
    const until = shown.find((t) => t > read[load]);
    const split = {};
    for (const mark of performance.getEntriesByType("mark")) {
      if (!mark.name.startsWith("pdf:") || mark.startTime < since || mark.startTime > until) continue;
      split[mark.name.slice(4)] ??= mark.startTime - read[load];
    }
    split.shown = until - read[load];
    return split;
  }, load);

/** The splits' entries in time order, as "name time" (a median over several loads). */
function describeSplit(splits) {
  const names = [...new Set(splits.flatMap((s) => Object.keys(s)))];
  const times = names.map((name) => [name, median(splits.map((s) => s[name]).filter((t) => t !== undefined))]);
  return times.sort((a, b) => a[1] - b[1]).map(([name, t]) => `${name} ${t.toFixed(0)}`).join(", ");
}

/** Opens the project, then reloads its PDF; the delays from bytes read to first page shown. */
async function firstPageDelays(pages) {
  const folder = longPdfProject(resolve(work, `pages-${pages}`), pages);
  const { app } = await startTimed();
  const { browser, profile } = app;
  try {
    await browser.execute(watchPreview);
    answerDialogs(profile, folder);
    await (await browser.$("//button[contains(., 'Open folder')]")).click();
    const delays = [];
    const splits = [];
    for (let load = 0; load <= reloads; load++) {
      if (load > 0) {
        await sleep(500);
        await (await browser.$('[aria-label="Reload PDF"]')).click();
      }
      let delay = null;
      await waitFor(async () => (delay = await delayOf(browser, load)) !== null, { timeout: 120000, what: `load ${load + 1}` });
      delays.push(delay);
      splits.push(await splitOf(browser, load));
    }
    const title = await textOf(browser, '[data-testid="pdf-title"]');
    if (title !== `main.pdf · ${pages} pages`) throw new Error(`unexpected title ${title}`);
    return { opening: delays[0], reloads: delays.slice(1), openingSplit: splits[0], reloadSplits: splits.slice(1) };
  } finally {
    await app.stop();
    app.profile.remove();
  }
}

/** Scrolls at a reader's flick speed at several places of a 1,000-page document; frame times. */
async function scrolling() {
  const folder = longPdfProject(resolve(work, "pages-1000"), 1000);
  const { app, pid } = await startTimed();
  const { browser, profile } = app;
  try {
    answerDialogs(profile, folder);
    await (await browser.$("//button[contains(., 'Open folder')]")).click();
    await waitFor(async () => (await textOf(browser, '[data-testid="pdf-title"]')) === "main.pdf · 1000 pages", {
      timeout: 120000,
      what: "the PDF",
    });
    await sleep(3000);
    // A slow machine may take long over a run: the driver waits for it.
    await browser.setTimeout({ script: 600000 });
    const frames = [];
    const total = (times) => Object.values(times).reduce((a, b) => a + b, 0);
    let cpu = 0;
    for (const place of [0, 0.2, 0.4, 0.6, 0.8]) {
      const cpuBefore = total(cpuTimes(pid));
      const run = await browser.executeAsync((place, done) => {
        const scroll = document.querySelector('[data-testid="pdf-scroll"]');
        scroll.scrollTop = place * scroll.scrollHeight;
        const times = [];
        const step = (time) => {
          times.push(time);
          if (times.length > 120) {
            done(times.slice(1).map((t, i) => t - times[i]));
            return;
          }
          scroll.scrollTop += 60;
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }, place);
      cpu += total(cpuTimes(pid)) - cpuBefore;
      frames.push(...run);
      await sleep(500);
    }
    // Processor time of all the program's processes per frame: what scrolling costs the program,
    // whatever the machine's load makes of it on the clock.
    const cpuPerFrame = cpu / frames.length;
    // Pages in view drawn once the scroll comes to rest at the very end.
    const settled = await browser.executeAsync((done) => {
      const scroll = document.querySelector('[data-testid="pdf-scroll"]');
      const start = performance.now();
      scroll.scrollTop = scroll.scrollHeight;
      const check = () => {
        const inView = [...document.querySelectorAll(".pdf-page-wrap")].filter(
          (w) => w.offsetTop + w.offsetHeight > scroll.scrollTop && w.offsetTop < scroll.scrollTop + scroll.clientHeight,
        );
        if (inView.length > 0 && inView.every((w) => (w.querySelector("canvas")?.width ?? 0) > 0)) done(performance.now() - start);
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    });
    return { frames, settled, cpuPerFrame };
  } finally {
    await app.stop();
    app.profile.remove();
  }
}

const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(p * values.length))];

const loads = [loadAverage()];
const results = [];
for (const pages of [300, 1000]) results.push({ pages, ...(await firstPageDelays(pages)) });
const scroll = await scrolling();
loads.push(loadAverage());

console.log(`PDF preview (load average before: ${loads[0]}; after: ${loads[1]})`);
for (const r of results) {
  console.log(
    `  ${r.pages} pages: first page shown ${r.opening.toFixed(0)} ms after the PDF was read on opening the project ` +
      `(pdf.js starting), after each reload ${r.reloads.map((d) => d.toFixed(0)).join(", ")} ms`,
  );
}
for (const r of results) {
  console.log(`  ${r.pages} pages, where the time went (ms from the read): on opening: ${describeSplit([r.openingSplit])}`);
  console.log(`  ${r.pages} pages, after a reload (median): ${describeSplit(r.reloadSplits)}`);
}
for (const r of results) report(`first page after a reload, ${r.pages} pages (median)`, median(r.reloads), 200, "ms");
for (const r of results) report(`first page on opening, ${r.pages} pages`, r.opening, 200, "ms");
const { frames, settled, cpuPerFrame } = scroll;
console.log(
  `  scrolling 1,000 pages at 60 px a frame, ${frames.length} frames: median ${median(frames).toFixed(1)} ms, ` +
    `95th percentile ${percentile(frames, 0.95).toFixed(1)} ms, longest ${Math.max(...frames).toFixed(1)} ms; ` +
    `pages in view drawn ${settled.toFixed(0)} ms after a jump to the end; ` +
    `processor time of the program's processes ${cpuPerFrame.toFixed(1)} ms a frame`,
);
report("scrolling: 95th percentile frame time", percentile(frames, 0.95), 33, "ms");
