// Processor time of the real program while it only shows a PDF: a one-page document fitted to the
// pane's width at several window sizes (at some of them such a page is about as tall as the pane),
// with nothing focused and nobody touching the window, beside the same window showing a project
// without a PDF (what the rest of the project view costs at idle). Not a test: it prints figures.
// Run it through bench/pdf_preview_idle.sh.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { longPdfProject } from "./lib/documents.mjs";
import { cpuTimes, harness, loadAverage, report, sleep, startTimed } from "./lib/measure.mjs";

const seconds = Number(process.argv[2] ?? 20);
const work = resolve(process.argv[3] ?? "build/bench/pdf-idle");
const { answerDialogs, openFileName, textOf, waitFor } = harness;
const { resizeWindow } = await import("../tests/e2e/lib/window.mjs");

const sizes = [
  [1280, 720],
  [1360, 768],
  [1366, 768],
  [1920, 1080],
];

const withPdf = longPdfProject(resolve(work, "pages-1"), 1);
const withoutPdf = resolve(work, "no-pdf");
mkdirSync(withoutPdf, { recursive: true });
writeFileSync(join(withoutPdf, "main.tex"), "\\documentclass{article}\n\\begin{document}\nText.\n\\end{document}\n");

/** Share of a core each process took over `seconds` at each window size, all processes together. */
async function idleShares(browser, pid) {
  const shares = [];
  for (const [width, height] of sizes) {
    await resizeWindow(browser, width, height);
    // The editor's blinking cursor would count too: nothing keeps the focus.
    await browser.execute(() => document.activeElement?.blur());
    await sleep(3000);
    const before = cpuTimes(pid);
    await sleep(seconds * 1000);
    const after = cpuTimes(pid);
    const spent = Object.keys(after).reduce((sum, name) => sum + after[name] - (before[name] ?? 0), 0);
    shares.push((spent / (seconds * 1000)) * 100);
  }
  return shares;
}

const loads = [loadAverage()];
const { app, pid } = await startTimed();
const { browser, profile } = app;
let baseline;
let preview;
try {
  const open = async (folder) => {
    answerDialogs(profile, folder);
    await (await browser.$("//button[contains(., 'Open folder')]")).click();
    await waitFor(async () => (await openFileName(browser)) === "main.tex", { timeout: 60000, what: "the project" });
  };
  await open(withoutPdf);
  baseline = await idleShares(browser, pid);
  await (await browser.$('button[aria-label="Home"]')).click();
  await open(withPdf);
  await waitFor(async () => (await textOf(browser, '[data-testid="pdf-title"]')) === "main.pdf · 1 page", {
    timeout: 120000,
    what: "the PDF",
  });
  preview = await idleShares(browser, pid);
} finally {
  await app.stop();
  app.profile.remove();
}
loads.push(loadAverage());

console.log(
  `Idle program, % of a core over ${seconds} s a window size, all its processes ` +
    `(load average before: ${loads[0]}; after: ${loads[1]})`,
);
sizes.forEach(([width, height], i) => {
  console.log(
    `  ${width}×${height}: one page fitted to the width ${preview[i].toFixed(1)} %, ` +
      `the project view without a PDF ${baseline[i].toFixed(1)} %`,
  );
});
sizes.forEach(([width, height], i) => {
  report(`what the preview adds at ${width}×${height}`, preview[i] - baseline[i], 1, "% of a core");
});
