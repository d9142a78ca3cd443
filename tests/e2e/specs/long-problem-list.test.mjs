// A compilation that reports thousands of problems, on the real program: the Problems panel draws
// only the rows in view, the rest come as it scrolls, and keys typed meanwhile land in the editor.
// So does the Log tab with the run's long log. The missing file at the end gives the one error: its chip reads "1 Error" and its row shows the
// source line without TeX's ^^M for the line end.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { clickCompile, editorText, screenshot, startWithProject, waitFor } from "../lib/app.mjs";

const references = 4000;
const main = [
  "\\documentclass{article}",
  "\\begin{document}",
  ...Array.from({ length: references }, (_, i) => `Line ${i + 1} points to \\ref{nowhere-${i + 1}}.`),
  "\\input{chapters/missing}",
  "\\end{document}",
  "",
].join("\n");

const rowTexts = (browser) =>
  browser.execute(() => [...document.querySelectorAll('[data-testid="problem-row"]')].map((r) => r.textContent));
const chips = (browser) =>
  browser.execute(() => [...document.querySelectorAll('[aria-label="Filter problems"] button')].map((b) => b.textContent));

describe("a long list of problems", () => {
  let app;
  let close;

  before(async () => {
    ({ app, close } = await startWithProject({ "main.tex": main }, "vellora-long-problems-"));
  });

  after(async () => {
    await close?.();
  });

  test("draws the rows in view, scrolls to the rest, and keys typed meanwhile land", async () => {
    const { browser } = app;
    await clickCompile(browser);
    await waitFor(async () => (await rowTexts(browser)).length > 0, { timeout: 120000, what: "the problems to be listed" });

    const tab = await (await browser.$('section[aria-label="Problems"] [role="tab"]')).getText();
    const shown = await rowTexts(browser);
    assert.ok(shown.length < 100, `${shown.length} rows drawn for ${tab}`);
    assert.match(shown[0], /Reference `nowhere-1' on page 1 undefined on input line 3\.main\.tex:3$/);
    assert.deepEqual(await chips(browser), ["1 Error", "1001 Warnings", "0 Info"]);

    // Keys land while the list is shown, typed at the top so that every mark below moves with each.
    const typed = "Typed above the marks";
    await (await browser.$(".cm-content")).click();
    await browser.keys(["Control", "Home"]);
    await browser.keys(["Control"]);
    await browser.keys(["Enter"]);
    await browser.keys(["ArrowUp"]);
    await browser.keys(typed);
    await waitFor(async () => (await editorText(browser)).includes(typed), { timeout: 30000, what: "the keys to land" });
    assert.ok((await rowTexts(browser)).length < 100, "the rows stay bounded as the marks move");

    // The end of the list: the missing file's error, and the note on the warnings not listed.
    await browser.execute(() => {
      const body = document.querySelector('[data-testid="problem-row"]').closest(".overflow-auto");
      body.scrollTop = body.scrollHeight;
    });
    await waitFor(async () => (await rowTexts(browser)).at(-1)?.startsWith("3000 more warnings not listed"), {
      what: "the last rows",
    });
    const last = await rowTexts(browser);
    assert.ok(last.length < 100, `${last.length} rows drawn at the end`);
    const missing = last.find((t) => t.startsWith("File `chapters/missing.tex' not found."));
    assert.ok(missing, `the missing file's row among ${JSON.stringify(last.slice(-3))}`);
    assert.ok(missing.includes("\\input{chapters/missing}"), missing);
    assert.ok(!missing.includes("^^M"), missing);
    await screenshot(browser, "long-problem-list");

    // The log of the same run, drawn line by line: keys land while it is shown.
    await (await browser.$("//section[@aria-label='Problems']//button[@role='tab' and normalize-space()='Log']")).click();
    const logLines = () => browser.execute(() => document.querySelector('section[aria-label="Problems"] pre')?.children.length ?? 0);
    await waitFor(async () => (await logLines()) > 0, { what: "the log" });
    assert.ok((await logLines()) < 200, `${await logLines()} log lines drawn`);
    await (await browser.$(".cm-content")).click();
    await browser.keys(["Control", "Home"]);
    await browser.keys(["Control"]);
    await browser.keys("Over the log ");
    await waitFor(async () => (await editorText(browser)).includes("Over the log "), { timeout: 30000, what: "the keys to land" });
  });
});
