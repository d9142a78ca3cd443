// Cursor keys on lines that mix Arabic and LaTeX, pressed as real keys in the real program: End
// and Home go to the logical end and start of the line, the arrows visit every position once in
// the line's reading order, and Shift selects the same way.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { screenshot, startWithProject, waitFor } from "../lib/app.mjs";

const mixed = [
  { text: "نص $\\gamma$", rtl: true }, // ends with a LaTeX island
  { text: "نص عربي \\textbf{مهم} وكلمات", rtl: true },
  { text: "\\section{مقدمة} text", rtl: true }, // starts with one
  { text: "English with $x$ and عربي words", rtl: false },
];
const firstMixed = 2;
const mainFile = ["\\documentclass{article}", "\\begin{document}", ...mixed.map((l) => l.text), "\\end{document}", ""].join("\n");

/** Line index and offset of the selection's anchor and head, read from the page's selection. */
async function selection(browser) {
  return browser.execute(() => {
    const lines = [...document.querySelectorAll(".cm-content .cm-line")];
    const place = (node, offset) => {
      const element = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
      const line = element.closest(".cm-line");
      // Text before the point inside the line: the line's text up to a range ending there.
      const range = document.createRange();
      range.setStart(line, 0);
      range.setEnd(node, offset);
      return { line: lines.indexOf(line), pos: range.toString().length };
    };
    const s = window.getSelection();
    return { anchor: place(s.anchorNode, s.anchorOffset), head: place(s.focusNode, s.focusOffset) };
  });
}

async function caret(browser) {
  const { anchor, head } = await selection(browser);
  assert.deepEqual(anchor, head, "no selection");
  return head;
}

const lineTexts = (browser) => browser.execute(() => [...document.querySelectorAll(".cm-content .cm-line")].map((l) => l.textContent));

/** Presses `key` with Shift held. */
async function shifted(browser, key) {
  await browser.keys(["Shift", key]);
  await browser.keys(["Shift"]);
}

describe("cursor keys on mixed Arabic and LaTeX lines", () => {
  let app;
  let close;

  before(async () => {
    ({ app, close } = await startWithProject({ "main.tex": mainFile }, "vellora-bidi-"));
  });

  after(async () => {
    await close?.();
  });

  async function clickLine(index) {
    const { browser } = app;
    await (await browser.$$(".cm-content .cm-line"))[index].click();
    await waitFor(async () => (await selection(browser)).head.line === index, { what: `the cursor on line ${index}` });
  }

  test("End and Home go to the logical end and start, and typing after End appends", async () => {
    const { browser } = app;
    for (const [i, { text }] of mixed.entries()) {
      const line = firstMixed + i;
      await clickLine(line);
      await browser.keys("End");
      assert.deepEqual(await caret(browser), { line, pos: text.length }, `End on ${text}`);
      await browser.keys("Home");
      assert.deepEqual(await caret(browser), { line, pos: 0 }, `Home on ${text}`);
    }
    await clickLine(firstMixed);
    await browser.keys("End");
    await browser.keys("!");
    await waitFor(async () => (await lineTexts(browser))[firstMixed] === "نص $\\gamma$!", {
      what: "the ! at the end of the line",
    });
    await screenshot(browser, "bidi-end");
    await browser.keys(["Control", "z"]);
    await browser.keys(["Control"]);
    await waitFor(async () => (await lineTexts(browser))[firstMixed] === mixed[0].text, { what: "the undo" });
  });

  test("the arrows visit every position once, in the line's reading order", async () => {
    const { browser } = app;
    for (const [i, { text, rtl }] of mixed.entries()) {
      const line = firstMixed + i;
      const [forward, backward] = rtl ? ["ArrowLeft", "ArrowRight"] : ["ArrowRight", "ArrowLeft"];
      await clickLine(line);
      await browser.keys("Home");
      const ahead = [];
      for (let n = 0; n <= text.length; n++) {
        await browser.keys(forward);
        ahead.push(await caret(browser));
      }
      const expected = [...Array(text.length).keys()].map((n) => ({ line, pos: n + 1 }));
      assert.deepEqual(ahead, [...expected, { line: line + 1, pos: 0 }], `${forward} through ${text}`);

      await clickLine(line);
      await browser.keys("End");
      const back = [];
      for (let n = 0; n < text.length; n++) {
        await browser.keys(backward);
        back.push((await caret(browser)).pos);
      }
      assert.deepEqual(back, [...Array(text.length).keys()].reverse(), `${backward} back through ${text}`);
    }
  });

  test("Shift with End, Home and the arrows selects in logical order", async () => {
    const { browser } = app;
    const line = firstMixed;
    const { text } = mixed[0];
    await clickLine(line);
    await browser.keys("Home");
    await shifted(browser, "End");
    assert.deepEqual(await selection(browser), { anchor: { line, pos: 0 }, head: { line, pos: text.length } });
    await browser.keys("End");
    await shifted(browser, "Home");
    assert.deepEqual(await selection(browser), { anchor: { line, pos: text.length }, head: { line, pos: 0 } });
    await browser.keys("Home");
    for (let n = 0; n < 3; n++) await shifted(browser, "ArrowLeft");
    assert.deepEqual(await selection(browser), { anchor: { line, pos: 0 }, head: { line, pos: 3 } });
    await browser.keys("X");
    await waitFor(async () => (await lineTexts(browser))[line] === "X$\\gamma$", { what: "the selection replaced" });
  });
});

