// Popovers, tooltips and the completion list in the real window at 1280×720 (and the Insert
// popover again at 1920×1080): each one lies whole inside the window and is not hidden by the
// pane it comes from, so every field and button in it can be reached.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { screenshot, startWithProject, waitFor, waitGone } from "../lib/app.mjs";
import { resizeWindow } from "../lib/window.mjs";

const longLine = "A line long enough to reach the right edge of the editor pane, where the PDF preview begins, and then a little more text";
const mainFile = ["\\documentclass{article}", "\\begin{document}", longLine, "\\end{document}", ""].join("\n");

/**
 * Where the element matching `selector` lies against the window, and whether its corners and
 * middle are really shown there (the element, or something inside it, is what the window has at
 * those points, not a pane drawn over it or nothing at all where a pane cut it off); `hitTest`
 * false skips the second for an element that lets the pointer through.
 */
function exposure(selector, hitTest = true) {
  const element = document.querySelector(selector);
  if (element === null) return null;
  const r = element.getBoundingClientRect();
  const inset = 3;
  const points = [
    [r.left + inset, r.top + inset],
    [r.right - inset, r.top + inset],
    [r.left + inset, r.bottom - inset],
    [r.right - inset, r.bottom - inset],
    [(r.left + r.right) / 2, (r.top + r.bottom) / 2],
  ];
  const hidden = points.filter(([x, y]) => {
    if (!hitTest) return false;
    const top = document.elementFromPoint(x, y);
    return top === null || !(element === top || element.contains(top));
  });
  return {
    inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
    shown: hidden.length === 0,
    rect: [r.left, r.top, r.right, r.bottom].map(Math.round),
    window: [innerWidth, innerHeight],
  };
}

async function assertWhole(browser, selector, what, { hitTest = true } = {}) {
  const seen = await browser.execute(exposure, selector, hitTest);
  assert.ok(seen !== null, `${what} is on the page`);
  assert.ok(seen.inside && seen.shown, `${what} lies whole inside the window: ${JSON.stringify(seen)}`);
}

const insertButton = "button[aria-label='Insert']";
const popover = "div[role='dialog'][aria-label='Insert']";

describe("popups inside the window", () => {
  let app;
  let close;

  before(async () => {
    ({ app, close } = await startWithProject({ "main.tex": mainFile }, "vellora-popups-"));
    await resizeWindow(app.browser, 1280, 720);
  });

  after(async () => {
    await app?.browser.setWindowSize(1280, 800).catch(() => {});
    await close?.();
  });

  async function openInsertTab(tab) {
    const { browser } = app;
    if (!(await (await browser.$(popover)).isExisting())) await (await browser.$(insertButton)).click();
    await (await browser.$(popover)).waitForDisplayed();
    await (await browser.$(`${popover} button[role='tab'][aria-label='${tab}']`)).click();
  }

  test("the quick table's columns, caption field and Insert button can all be reached", async () => {
    const { browser } = app;
    await openInsertTab("Quick table");
    await assertWhole(browser, popover, "the Insert popover");
    await assertWhole(browser, `${popover} [data-testid='table-size']`, "the size line of the left column");
    await screenshot(browser, "popups-quick-table-1280x720");
    // The whole left column shows down to its last field, without scrolling.
    const caption = await browser.$(`${popover} input[aria-label='Caption']`);
    await assertWhole(browser, `${popover} input[aria-label='Caption']`, "the caption field");
    await assertWhole(browser, `${popover} input[aria-label='Label']`, "the label field");
    await caption.click();
    await browser.keys("Results");
    assert.equal(await caption.getValue(), "Results");
    await assertWhole(browser, `${popover} [data-testid='table-insert']`, "the Insert table button");
  });

  test("the symbols tab's footer shows its whole text, at rest and for a pointed tile", async () => {
    const { browser } = app;
    await openInsertTab("Symbols & snippets");
    // The palette's last row.
    const footer = `${popover} [role='tabpanel'] > div > :last-child`;
    /** Elements in the footer whose text goes past their own box (cut or hidden). */
    const cut = () =>
      browser.execute((selector) => {
        const all = [document.querySelector(selector), ...document.querySelectorAll(`${selector} *`)];
        return all.filter((e) => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1).map((e) => e.textContent);
      }, footer);
    await (await browser.$("input[aria-label='Search symbols']")).moveTo();
    await assertWhole(browser, footer, "the footer's hint");
    assert.deepEqual(await cut(), [], "no text of the hint is cut");
    await screenshot(browser, "popups-symbols-footer-1280x720");
    await (await browser.$("input[aria-label='Search symbols']")).setValue("matrix");
    await (await browser.$("button[aria-label='3×3 matrix (brackets)']")).moveTo();
    await waitFor(async () => (await browser.execute((s) => document.querySelector(s).textContent, footer)).includes("needs amsmath"), {
      what: "the pointed tile's code in the footer",
    });
    await assertWhole(browser, footer, "the footer with the pointed tile's code");
    assert.deepEqual(await cut(), [], "no text of the pointed tile's code is cut");
    await (await browser.$("input[aria-label='Search symbols']")).clearValue();
  });

  test("the math preview tab's footer is whole", async () => {
    const { browser } = app;
    await openInsertTab("Math preview");
    await screenshot(browser, "popups-math-tab-1280x720");
    await assertWhole(browser, `${popover} [data-testid='math-insert-row']`, "the row of insert buttons");
  });

  test("at 1920×1080 the popover is whole too", async () => {
    const { browser } = app;
    await resizeWindow(browser, 1920, 1080);
    await openInsertTab("Quick table");
    await assertWhole(browser, popover, "the Insert popover");
    await screenshot(browser, "popups-quick-table-1920x1080");
    await resizeWindow(browser, 1280, 720);
    await browser.keys("Escape");
    await waitGone(browser, popover, { what: "the popover" });
  });

  test("a tooltip at the window's edge stays inside it", async () => {
    const { browser } = app;
    await (await browser.$("button[aria-label='Settings']")).moveTo();
    const tooltip = await browser.$("[role='tooltip']");
    await tooltip.waitForDisplayed({ timeout: 5000 });
    await screenshot(browser, "popups-tooltip-1280x720");
    // A tooltip lets the pointer through, so it is never what the window has at a point.
    await assertWhole(browser, "[role='tooltip']", "the Settings tooltip", { hitTest: false });
    await (await browser.$(".cm-content")).moveTo();
  });

  test("the completion list at the editor pane's edge is not cut by the pane", async () => {
    const { browser } = app;
    await (await browser.$("//div[contains(@class, 'cm-line') and starts-with(normalize-space(.), 'A line long')]")).click();
    await browser.keys("End");
    await browser.keys(" \\sec");
    const list = await browser.$(".cm-tooltip-autocomplete");
    await list.waitForDisplayed({ timeout: 10000 });
    await waitFor(async () => (await browser.execute(exposure, ".cm-tooltip-autocomplete"))?.rect[2] > 0, { what: "the list placed" });
    await screenshot(browser, "popups-completion-1280x720");
    await assertWhole(browser, ".cm-tooltip-autocomplete", "the completion list");
    await browser.keys("Escape");
  });
});
