// The Insert popover on the real program: a symbol that needs a package, a quick table, and
// the live math preview drawn by KaTeX with its own fonts.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { screenshot, startWithProject, waitFor } from "../lib/app.mjs";

const mainFile = ["\\documentclass{article}", "\\begin{document}", "Text here.", "", "$x^2 + y^2$", "", "$f(x)=x^2$", "\\end{document}", ""].join("\n");

/** The editor's lines as the page shows them, without their indentation. */
async function editorLines(browser) {
  return browser.execute(() => [...document.querySelectorAll(".cm-content .cm-line")].map((line) => line.textContent.trim()));
}

/** Puts the cursor at the start of the editor line that reads `text`. */
async function cursorToLine(browser, text) {
  await (await browser.$(`//div[contains(@class, 'cm-line') and normalize-space(.)='${text}']`)).click();
  await browser.keys("Home");
}

async function waitForLine(browser, line, what) {
  let lines = [];
  await waitFor(
    async () => {
      lines = await editorLines(browser);
      return lines.includes(line);
    },
    { what },
  ).catch((failure) => {
    throw new Error(`${failure.message}; the editor held ${JSON.stringify(lines)}`);
  });
  return lines;
}

const insertButton = "button[aria-label='Insert']";
const popover = "div[role='dialog'][aria-label='Insert']";

describe("insert", () => {
  let app;
  let close;

  before(async () => {
    ({ app, close } = await startWithProject({ "main.tex": mainFile }, "vellora-insert-"));
  });

  after(async () => {
    await close?.();
  });

  test("a palette symbol goes in as math and loads its package", async () => {
    const { browser } = app;
    await cursorToLine(browser, "Text here.");
    await browser.keys("End");
    await (await browser.$(insertButton)).click();
    await (await browser.$(popover)).waitForDisplayed();
    const tiles = await browser.execute(() => document.querySelectorAll("[data-testid='symbol-tiles'] .katex").length);
    assert.ok(tiles > 10, `the palette draws its tiles with KaTeX (${tiles})`);
    await (await browser.$("input[aria-label='Search symbols']")).setValue("nmid");
    await (await browser.$("button[aria-label='does not divide']")).moveTo();
    await screenshot(browser, "insert-palette");
    await (await browser.$("button[aria-label='does not divide']")).click();
    const lines = await waitForLine(browser, "Text here.$\\nmid$", "the symbol in the paragraph");
    assert.equal(lines[1], "\\usepackage{amssymb}", "the package line under the class line");
    assert.equal(lines.filter((l) => l === "\\usepackage{amssymb}").length, 1);
    const status = await browser.execute(() => document.querySelector("[role='status']")?.textContent ?? null);
    assert.equal(status, "Inserted and copied\\nmid", "the web view's clipboard took the code");
  });

  test("a 2 × 2 quick table goes in at the cursor and closes the popover", async () => {
    const { browser } = app;
    await (await browser.$("button[role='tab'][aria-label='Quick table']")).click();
    await (await browser.$("button[aria-label='2 by 2']")).click();
    await (await browser.$("input[aria-label='Row 1, column 1']")).setValue("Name");
    await screenshot(browser, "insert-table");
    await (await browser.$("//button[normalize-space()='Insert table']")).click();
    const lines = await waitForLine(browser, "\\begin{tabular}{|c|c|}", "the tabular in the editor");
    assert.ok(lines.includes("\\textbf{Name} &  \\\\"), JSON.stringify(lines));
    await waitFor(async () => !(await (await browser.$(popover)).isExisting()), { what: "the popover to close" });
  });

  test("the cursor inside $...$ shows the formula drawn by KaTeX", async () => {
    const { browser } = app;
    await browser.keys("Escape");
    await cursorToLine(browser, "$x^2 + y^2$");
    await browser.keys(["ArrowRight", "ArrowRight"]);
    await waitFor(async () => (await browser.$(".cm-math-preview .katex")).isExisting(), { what: "the math preview box" });
    // KaTeX's own fonts come from the embedded files, not from the system.
    await waitFor(() => browser.execute(() => document.fonts.check("16px KaTeX_Main") && document.fonts.check("16px KaTeX_Math")), {
      what: "KaTeX's fonts to load",
    });
    const fonts = await browser.execute(() => ({
      loaded: [...document.fonts].filter((f) => f.family.replace(/"/g, "").startsWith("KaTeX") && f.status === "loaded").map((f) => f.family),
      variable: getComputedStyle(document.querySelector(".cm-math-preview .mathnormal")).fontFamily,
      hint: document.querySelector(".cm-math-preview-hint")?.textContent,
    }));
    assert.ok(fonts.loaded.length >= 2, JSON.stringify(fonts));
    assert.match(fonts.variable, /KaTeX_Math/);
    assert.equal(fonts.hint, "Preview (KaTeX, not compiled) · Esc to hide");
    await screenshot(browser, "insert");
  });

  test("a symbol put before a letter stays a command of its own", async () => {
    const { browser } = app;
    await cursorToLine(browser, "$f(x)=x^2$");
    // Before the x, one key at a time (the driver may lose the second of two equal keys sent together).
    for (let n = 0; n < 3; n++) await browser.keys("ArrowRight");
    const offset = () =>
      browser.execute(() => {
        const s = window.getSelection();
        const range = document.createRange();
        const element = s.focusNode.nodeType === Node.ELEMENT_NODE ? s.focusNode : s.focusNode.parentElement;
        range.setStart(element.closest(".cm-line"), 0);
        range.setEnd(s.focusNode, s.focusOffset);
        return range.toString().length;
      });
    await waitFor(async () => (await offset()) === 3, { what: "the cursor before the x" });
    await browser.keys("Escape");
    if (!(await (await browser.$(popover)).isExisting())) await (await browser.$(insertButton)).click();
    await (await browser.$(popover)).waitForDisplayed();
    await (await browser.$("button[role='tab'][aria-label='Symbols & snippets']")).click();
    const search = await browser.$("input[aria-label='Search symbols']");
    await search.clearValue();
    await search.setValue("alpha");
    await (await browser.$("button[aria-label='alpha']")).click();
    await waitForLine(browser, "$f(\\alpha x)=x^2$", "the symbol set apart from the x after it");
    // The cursor stays after the symbol: what is typed next goes before the x.
    await browser.keys("2");
    await waitForLine(browser, "$f(\\alpha 2x)=x^2$", "the typed digit after the symbol");
    await browser.keys("Backspace");
  });
});
