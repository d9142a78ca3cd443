// Input that reaches the page by ways other than a plain key or a left click, each through the real
// window with real keys and buttons (XTEST), the program started as a Debian desktop starts it, with
// the input method IBus (GTK_IM_MODULE=ibus, engine xkb:us::eng):
// - letters typed 0 to 10 ms apart, keys rolled over, in German, US international and French
//   layouts with AltGr and dead keys, stay in the order typed, and so do the input method's own
//   letters (a dead key's) with a click on another file at once after them, on a busy machine;
// - a click of the middle button pastes nothing, neither the clipboard nor the selection another
//   program holds, and Ctrl+V at once after it pastes as ever;
// - a press the page never hears as a mouse event (the sidebar's resizer takes the pointer, a
//   context menu takes the release, a drag of selected text drops instead of releasing) holds
//   nothing: the page answers for every such press without the bound it keeps for a stuck page.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { closeApp, openFile, openFileName, openFolder, screenshot, startApp, waitFor } from "../lib/app.mjs";
import { setKeyboardLayout, startInputMethod } from "../lib/inputMethod.mjs";
import { keepCoresBusy } from "../lib/processes.mjs";
import { pagePlaces, startXInput } from "../lib/x_input.mjs";

const mainText = "\\documentclass{article}\n\\begin{document}\nFirst line of the text.\n\\input{other}\n\\end{document}\n";
const otherText = "Other.\n";

/** The keys used, by their names in the US layout: a physical key each, whatever the layout. */
const keyNames = ["q", "w", "e", "r", "t", "y", "a", "b", "c", "d", "x", "s", "o", "bracketleft", "minus", "grave",
  "apostrophe", "BackSpace", "Return", "Control_L", "End", "v", "Escape"];

describe("input by every way the window gives it", () => {
  let inputMethod;
  let app;
  let x;
  let folder;
  let places;
  /** Key codes by US name. */
  const us = {};
  const clipboardOwners = [];

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "vellora-input-"));
    writeFileSync(join(folder, "main.tex"), mainText);
    writeFileSync(join(folder, "other.tex"), otherText);
    setKeyboardLayout("us");
    inputMethod = await startInputMethod();
    app = await startApp({ env: inputMethod.env });
    await openFolder(app, folder);
    x = startXInput();
    places = await pagePlaces(app.browser, x);
    const codes = await x.codes(...keyNames);
    keyNames.forEach((name, at) => (us[name] = codes[at]));
    assert.ok(Object.values(us).every(Boolean), "every key has a code");
    // Presses the page gave up on, waiting for them for its bound.
    await app.browser.execute(() => {
      window.__givenUp = 0;
      const warn = console.warn.bind(console);
      console.warn = (...words) => {
        if (String(words[0]).startsWith("The page never had")) window.__givenUp++;
        warn(...words);
      };
    });
  });

  after(async () => {
    setKeyboardLayout("us");
    x?.stop();
    for (const owner of clipboardOwners) owner.kill();
    if (app) await closeApp(app);
    inputMethod?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  const disk = (name) => readFileSync(join(folder, name), "utf8");
  /** The last line of the open file with text on it, as the editor shows it. (After an input
   * method's letter the editor may keep an empty line below the one typed on.) */
  const lastLine = () =>
    app.browser.execute(() =>
      [...document.querySelectorAll(".cm-content .cm-line")].map((line) => line.textContent).filter(Boolean).at(-1) ?? null,
    );

  /** The text of the open file, as the editor holds it. */
  const editorDocument = () =>
    app.browser.execute(() => [...document.querySelectorAll(".cm-content .cm-line")].map((line) => line.textContent).join("\n"));

  /** The place in the window `left` pixels into line `number` of the editor. */
  async function placeInLine(number, left) {
    const box = await app.browser.execute(
      (index) => document.querySelectorAll(".cm-content .cm-line")[index].getBoundingClientRect().toJSON(),
      number - 1,
    );
    return places.place({ x: box.x + left, y: box.y + box.height / 2 });
  }

  /** The cursor at the end of main.tex, which is open. */
  async function cursorAtEnd() {
    const { browser } = app;
    await waitFor(async () => (await openFileName(browser)) === "main.tex", { what: "main.tex to open" });
    await (await browser.$(".cm-content")).click();
    await x.strokes([[us.Control_L, us.End]], { gap: 0 });
    await waitFor(() => browser.execute(() => document.activeElement?.matches(".cm-content")), { what: "the editor's focus" });
  }

  test("an input method's letters and its own stay in the order typed, on a busy machine too", async () => {
    await cursorAtEnd();
    const cases = [
      {
        layout: ["de"],
        keys: (altGr) => [[us.q], [us.w], [us.e], [us.r], [us.t], [us.y], [altGr, us.q], [altGr, us.e], [us.bracketleft],
          [us.minus], [us.grave], [us.e]],
        typed: "qwertz@€üßê",
      },
      { layout: ["us", "intl"], keys: () => [[us.a], [us.b], [us.c], [us.d], [us.apostrophe], [us.e]], typed: "abcdé" },
      { layout: ["us", "intl"], keys: () => [[us.a], [us.apostrophe], [us.e], [us.BackSpace], [us.x], [us.y]], typed: "axy" },
      { layout: ["fr"], keys: () => [[us.t], [us.r], [us.bracketleft], [us.e], [us.s], [us.o], [us.r]], typed: "trêsor" },
    ];
    const wrong = [];
    for (const seed of [1, 2, 3]) {
      for (const { layout, keys, typed } of cases) {
        setKeyboardLayout(...layout);
        const [altGr] = await x.codes("ISO_Level3_Shift");
        await x.strokes([[us.Return], ...keys(altGr)], { gap: 10, seed });
        let shown = null;
        await waitFor(async () => (shown = await lastLine()) === typed, { timeout: 5000, what: `${typed} typed` }).catch(() => {
          wrong.push(`${layout.join(" ")} ${typed} came as ${JSON.stringify(shown)}`);
        });
      }
    }
    setKeyboardLayout("us");
    assert.deepEqual(wrong, [], "letters out of order");

    // The letter a dead key makes, at once before a click on another file, with every core busy.
    setKeyboardLayout("us", "intl");
    for (const seed of [1, 2]) {
      await cursorAtEnd();
      const main = await editorDocument();
      const other = await places.placeOf('//button[normalize-space()="other.tex"]');
      const stopBusy = keepCoresBusy();
      try {
        await x.strokes([[us.b], [us.c], [us.d], [us.apostrophe], [us.e]], { gap: 10, seed });
        await x.buttons({ ...other, button: 1, down: true }, { ...other, button: 1, down: false });
        await waitFor(async () => (await openFileName(app.browser)) === "other.tex", { timeout: 60000, what: "other.tex" });
      } finally {
        stopBusy();
      }
      assert.equal(disk("main.tex"), `${main}bcdé`, "the letters before the click in main.tex");
      assert.equal(disk("other.tex"), otherText, "nothing typed into other.tex");
      await openFile(app.browser, "main.tex");
    }
    setKeyboardLayout("us");
  });

  test("a middle click pastes nothing; Ctrl+V at once after it pastes the clipboard", async () => {
    const { browser } = app;
    // Another program holds both: the clipboard and the selection (the primary one of X).
    for (const [selection, text] of [["clipboard", "clipboardtext"], ["primary", "selectedtext"]]) {
      const owner = spawn("xclip", ["-selection", selection, "-quiet"], { stdio: ["pipe", "ignore", "ignore"] });
      owner.stdin.end(text);
      clipboardOwners.push(owner);
    }
    await cursorAtEnd();
    await x.strokes([[us.Return]], { gap: 0 });
    const at = await placeInLine(3, 30);
    for (let click = 0; click < 3; click++) await x.buttons({ ...at, button: 2, down: true }, { ...at, button: 2, down: false });
    await x.strokes([[us.Control_L, us.End], [us.Control_L, us.v]], { gap: 0 });
    await waitFor(async () => (await lastLine()) === "clipboardtext", { what: "the clipboard pasted by Ctrl+V" });
    const text = await browser.execute(() => [...document.querySelectorAll(".cm-content .cm-line")].map((l) => l.textContent));
    assert.equal(text.filter((shown) => shown.includes("clipboardtext") || shown.includes("selectedtext")).length, 1,
      `only Ctrl+V pasted: ${JSON.stringify(text)}`);
    assert.equal(text[2], "First line of the text.", "the clicked line is as it was");
  });

  test("a press the page never hears as a mouse event holds nothing up", async () => {
    const { browser } = app;
    const givenUp = () => browser.execute(() => window.__givenUp);
    const before = await givenUp();
    /** A click on the editor's last line at once after `gesture` and a word typed on a new line at
     * its end: it reaches the editor there. (Not where the driver clicked: the page has had those
     * presses too.) */
    async function thenType(word, gesture) {
      await gesture();
      // Where the line is now: a drag of the resizer moves it.
      let line;
      await waitFor(async () => {
        const was = line;
        line = await browser.execute(() => [...document.querySelectorAll(".cm-content .cm-line")].at(-1).getBoundingClientRect().toJSON());
        return was?.x === line.x;
      }, { what: "the editor to stay where it is" });
      const editor = places.place({ x: line.x + 4, y: line.y + line.height / 2 });
      await x.buttons({ ...editor, button: 1, down: true }, { ...editor, button: 1, down: false });
      await x.strokes([[us.Control_L, us.End], [us.Return], ...[...word].map((letter) => [us[letter]])], { gap: 0 });
      await waitFor(async () => (await lastLine()) === word, { what: `${word} after the gesture` });
    }
    const resizer = () => places.placeOf('[role="separator"][aria-label="Resize sidebar"]');
    await thenType("abc", async () => {
      const from = await resizer();
      await x.buttons({ ...from, button: 1, down: true }, { x: from.x + 25, y: from.y }, { x: from.x + 50, y: from.y, button: 1, down: false });
    });
    await thenType("bcd", async () => {
      const at = await resizer();
      await x.buttons({ ...at, button: 1, down: true }, { ...at, button: 1, down: false });
    });
    await thenType("cde", async () => {
      const at = await placeInLine(3, 30);
      await x.buttons({ ...at, button: 3, down: true }, { ...at, button: 3, down: false });
      await x.strokes([[us.Escape]], { gap: 0 });
    });
    await thenType("dea", async () => {
      // A word selected by a double click, then dragged away and dropped.
      const word = await placeInLine(3, 20);
      const click = { ...word, button: 1 };
      await x.buttons({ ...click, down: true }, { ...click, down: false }, { ...click, down: true }, { ...click, down: false });
      await x.buttons({ ...click, down: true }, { x: word.x + 5, y: word.y + 2 }, { x: word.x + 60, y: word.y + 12 },
        { x: word.x + 90, y: word.y + 30, button: 1, down: false });
    });
    await screenshot(browser, "input-order-after-presses");
    assert.equal((await givenUp()) - before, 0, "presses given up after the page's bound");
  });
});
