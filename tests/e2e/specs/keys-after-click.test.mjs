// Keys typed at once after a real click (XTEST keys and a real pointer, pressed and released back
// to back) reach what the click opens or where it puts the cursor, also when the page had an
// earlier press and release at the very same place that the window's input queue never asked it
// about: here the driver's own click; for a person one whose question the page gave up on while
// the machine was loaded, or one let go while the page did not answer. Each place is clicked that
// way first, then for real with keys at once: letters, a paste and a new file's name must reach
// what the click opens, and nothing of them the file being left, on disk.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import {
  clickCompile,
  openFile,
  openFileName,
  openFolder,
  pdfTitle,
  restingPoint,
  showLineInPdf,
  startWithProject,
  waitFor,
} from "../lib/app.mjs";
import { pagePlaces, startXInput } from "../lib/x_input.mjs";

const mainText = "\\documentclass{article}\n\\begin{document}\nMain.\n\n\\input{other}\n\\end{document}\n";
// Line 3 holds a problem (a warning: the build still makes its PDF).
const otherLines = ["Other start.", "", "See \\ref{nowhere} here.", ""];
for (let n = 1; n <= 12; n++) otherLines.push(`Other filler sentence number ${n}.`, "");
const otherText = `${otherLines.join("\n")}\n`;
const problemLine = 3;
const fillerLine = otherLines.indexOf("Other filler sentence number 7.") + 1;

describe("keys typed at once after a real click", () => {
  let project;
  let app;
  let folder;
  let x;
  let places;

  before(async () => {
    project = await startWithProject({ "main.tex": mainText, "other.tex": otherText }, "vellora-keys-after-");
    ({ app, folder } = project);
    x = startXInput();
    places = await pagePlaces(app.browser, x);
  });

  after(async () => {
    x?.stop();
    await project?.close();
  });

  const disk = (name) => readFileSync(join(folder, name), "utf8");
  const lineShown = (number) =>
    app.browser.execute((index) => document.querySelectorAll(".cm-content .cm-line")[index]?.textContent ?? null, number - 1);

  /** A real click (through `x`, at `point` of the page) and what `click` adds, then a wait until
   * `read()` answers `expected`; a failure says what it answered and what main.tex holds on disk. */
  async function clickAndSee(point, click, read, expected, what) {
    await x.click({ ...places.place(point), ...click });
    let shown = null;
    await waitFor(async () => (shown = await read()) === expected, { timeout: 20000, what }).catch((failure) => {
      throw new Error(`${failure.message}: it shows ${JSON.stringify(shown)}, main.tex holds ${JSON.stringify(disk("main.tex"))}`);
    });
  }

  /** The middle of the element `selector` names, in the page. */
  async function pointOf(selector) {
    const element = await app.browser.$(selector);
    await element.waitForDisplayed({ timeout: 20000 });
    const box = await app.browser.execute((el) => el.getBoundingClientRect().toJSON(), element);
    return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
  }

  /** A click at `point` of the page that reaches it beside the window's input queue: the driver's. */
  async function clickBesideTheQueue(point) {
    await app.browser
      .action("pointer", { parameters: { pointerType: "mouse" } })
      .move({ x: point.x, y: point.y, origin: "viewport" })
      .down({ button: 0 })
      .up({ button: 0 })
      .perform();
  }

  /** main.tex open, its cursor at its end, the editor focused (real keys only); a dialog a case
   * before left open is closed, and the project opened again from Home. */
  async function inMainAtEnd() {
    const { browser } = app;
    const dialog = await browser.$('div[role="dialog"]');
    if (await dialog.isExisting()) {
      await browser.keys(["Escape"]);
      await waitFor(async () => !(await dialog.isExisting()), { what: "the dialog to close" });
    }
    if ((await openFileName(browser)) === null) await openFolder(app, folder);
    if ((await openFileName(browser)) !== "main.tex") await openFile(browser, "main.tex");
    await (await browser.$(".cm-content")).click();
    await x.keys("Control_L+End");
    await waitFor(() => browser.execute(() => document.activeElement?.matches(".cm-content")), { what: "the editor's focus" });
  }

  const editorText = () => app.browser.execute(() => document.querySelector(".cm-content").textContent);

  /** "pasteme" copied inside the program, typed into main.tex and taken out again. */
  async function copyPasteme() {
    await inMainAtEnd();
    const main = disk("main.tex");
    const shown = await editorText();
    await x.type("pasteme");
    await x.keys(...Array(7).fill("Shift_L+Left"), "Control_L+c", "Delete");
    await waitFor(async () => (await editorText()) === shown, { what: "main.tex as it was" });
    return main;
  }

  test("letters and a paste at once after a click on another file in the Explorer reach that file", async () => {
    const { browser } = app;
    const otherRow = await pointOf('//button[normalize-space()="other.tex"]');
    await inMainAtEnd();
    await clickBesideTheQueue(otherRow);
    await waitFor(async () => (await openFileName(browser)) === "other.tex", { what: "other.tex to open" });
    const main = await copyPasteme();
    const click = { afterKeys: ["Control_L+v"], after: "qz" };
    await clickAndSee(otherRow, click, () => lineShown(1), "pastemeqzOther start.", "the paste and the letters in other.tex");
    await openFile(browser, "main.tex");
    assert.equal(disk("main.tex"), main, "nothing typed after the click in the file left");
    assert.ok(disk("other.tex").startsWith("pastemeqzOther start."), "other.tex saved with them");
  });

  // A dialog's name field: what it holds once the letters typed at once after the click are in.
  const dialogs = [
    {
      button: "New file",
      field: () => document.querySelector('div[role="dialog"] input')?.value ?? null,
      typed: "fresh.tex",
      expected: "fresh.tex",
      // Made by its whole name (the first letter went into main.tex, and the file was "resh.tex").
      async then() {
        await x.keys("Return");
        await waitFor(async () => (await openFileName(app.browser)) === "fresh.tex", { what: "fresh.tex to open" });
        assert.ok(existsSync(join(folder, "fresh.tex")), "the file made by its whole name");
      },
    },
    {
      button: "New project",
      field: () => document.getElementById("np-name")?.value ?? null,
      typed: "tapname",
      // The template's name is proposed, the cursor after it.
      expected: "my-articletapname",
      async then() {
        await inMainAtEnd();
        await openFile(app.browser, "other.tex");
      },
    },
  ];
  for (const { button, field, typed, expected, then } of dialogs) {
    test(`a name typed at once after the click on ${button} reaches its dialog`, async () => {
      const { browser } = app;
      const place = await pointOf(`button[aria-label="${button}"]`);
      const nameField = () => browser.execute(field);
      await inMainAtEnd();
      await clickBesideTheQueue(place);
      await waitFor(async () => (await nameField()) !== null, { what: `the ${button} dialog` });
      await inMainAtEnd();
      const main = disk("main.tex");
      await clickAndSee(place, { after: typed }, nameField, expected, "the letters in the name field");
      await then();
      assert.equal(disk("main.tex"), main, "nothing typed after the click in the file left");
    });
  }

  test("the first letter after a click that brings the focus back into the editor lands at the click", async () => {
    const { browser } = app;
    await inMainAtEnd();
    // Inside the word "Main." of line 3.
    const word = await browser.execute(() => {
      const text = document.querySelectorAll(".cm-content .cm-line")[2].firstChild;
      const range = document.createRange();
      range.selectNodeContents(text);
      const box = range.getBoundingClientRect();
      return { x: Math.round(box.left + box.width * 0.7), y: Math.round(box.top + box.height / 2) };
    });
    await clickBesideTheQueue(word);
    // The cursor back at the end of the file, and the focus in the symbol search of the Insert panel.
    await x.keys("Control_L+End");
    await (await browser.$('button[aria-label="Insert"]')).click();
    const search = await browser.$('input[aria-label="Search symbols"]');
    await search.waitForDisplayed({ timeout: 20000 });
    await search.click();
    await waitFor(() => browser.execute(() => document.activeElement?.getAttribute("aria-label") === "Search symbols"), {
      what: "the focus in the symbol search",
    });
    const line = () => lineShown(3);
    const atTheClick = async () => {
      const shown = await line();
      return shown.length === 6 && shown.replace("k", "") === "Main." ? "at the click" : shown;
    };
    await clickAndSee(word, { after: "k" }, atTheClick, "at the click", "the letter at the click in line 3");
    assert.equal(await browser.execute(() => document.querySelector('input[aria-label="Search symbols"]')?.value ?? ""), "");
    await x.keys("Control_L+z");
    await waitFor(async () => (await line()) === "Main.", { what: "the letter taken back" });
  });

  test("a paste at once after a click on a problem in another file replaces its line", async () => {
    const { browser } = app;
    await inMainAtEnd();
    await clickCompile(browser);
    await waitFor(async () => (await pdfTitle(browser))?.startsWith("main.pdf"), { timeout: 60000, what: "the PDF" });
    const row = await pointOf(`[title="Go to other.tex:${problemLine}"]`);
    await clickBesideTheQueue(row);
    await waitFor(async () => (await openFileName(browser)) === "other.tex", { what: "other.tex to open" });
    const main = await copyPasteme();
    const click = { afterKeys: ["Control_L+v"] };
    await clickAndSee(row, click, () => lineShown(problemLine), "pasteme", "the paste over the problem's line");
    await openFile(browser, "main.tex");
    assert.equal(disk("main.tex"), main, "the paste is not in the file left");
  });

  test("letters at once after a click in the PDF on a line of another file replace that line", async () => {
    const { browser } = app;
    await inMainAtEnd();
    await openFile(browser, "other.tex");
    await showLineInPdf(browser, fillerLine);
    await waitFor(() => browser.execute(() => document.querySelectorAll(".pdf-sync-mark").length > 0), { what: "the line's mark" });
    const point = await restingPoint(browser, ".pdf-sync-mark");
    assert.ok(point.visible, "the mark is in view");
    await inMainAtEnd();
    await clickBesideTheQueue(point);
    await waitFor(async () => (await openFileName(browser)) === "other.tex", { what: "other.tex to open at the line" });
    await inMainAtEnd();
    const main = disk("main.tex");
    const click = { after: "pdfletters" };
    await clickAndSee(point, click, () => lineShown(fillerLine), "pdfletters", "the letters over the line");
    await openFile(browser, "main.tex");
    assert.equal(disk("main.tex"), main, "nothing typed after the click in the file left");
  });
});
