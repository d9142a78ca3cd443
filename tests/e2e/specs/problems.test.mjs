// The editor on the real program: an Arabic line with LaTeX in it runs right to left while the
// commands stay readable left to right; a compilation with errors in two files lists them in the
// Problems panel, and a click lands on the line in the right file with its mark; after lines are
// typed above an error, its row and the click follow the mark.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  clickCompile,
  errorBarText,
  invoke,
  openFile,
  openFileName,
  screenshot,
  startWithProject,
  textOf,
  waitFor,
} from "../lib/app.mjs";

const documents = {
  "main.tex": [
    "\\documentclass{article}",
    "\\begin{document}",
    "\\input{chapter}",
    "Main text \\undefinedinmain.",
    "\\end{document}",
    "",
  ].join("\n"),
  "chapter.tex": ["Chapter text.", "", "\\undefinedinchapter here", ""].join("\n"),
  "notes.tex": ["% notes", ""].join("\n"),
  // Needs XeTeX or LuaTeX: built with pdfLaTeX it stops in fontspec.sty, a file of the TeX installation.
  "needs-xetex.tex": ["\\documentclass{article}", "\\usepackage{fontspec}", "\\begin{document}", "Text.", "\\end{document}", ""].join("\n"),
};

const arabicLine = "\\section{مقدمة} نص عربي \\textbf{مهم}";

describe("editor and problems", () => {
  let app;
  let close;

  before(async () => {
    ({ app, close } = await startWithProject(documents, "vellora-problems-"));
  });

  after(async () => {
    await close?.();
  });

  test("an Arabic line with LaTeX runs right to left, its commands left to right in source order", async () => {
    const { browser } = app;
    await openFile(browser, "notes.tex");
    await (await browser.$(".cm-content")).click();
    await browser.keys(["Control", "End"]);
    await browser.keys(["Control"]);
    await browser.keys(arabicLine);

    // Brackets close themselves and typing the closing one steps over it, so the line reads as typed.
    await waitFor(
      async () => browser.execute((text) => [...document.querySelectorAll(".cm-line")].some((l) => l.textContent === text), arabicLine),
      { what: "the typed line" },
    );
    const layout = await browser.execute((text) => {
      const line = [...document.querySelectorAll(".cm-line")].find((l) => l.textContent === text);
      // Horizontal position of each character of a token, in source order.
      const xs = (element) => {
        const node = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        const out = [];
        for (let t = node.nextNode(); t !== null; t = node.nextNode()) {
          for (let i = 0; i < t.length; i++) {
            const range = document.createRange();
            range.setStart(t, i);
            range.setEnd(t, i + 1);
            out.push(range.getBoundingClientRect().left);
          }
        }
        return out;
      };
      const tokens = [...line.querySelectorAll(".cm-latex-ltr")].map((token) => ({
        text: token.textContent,
        dir: token.getAttribute("dir"),
        direction: getComputedStyle(token).direction,
        xs: xs(token),
      }));
      return { dir: line.getAttribute("dir"), direction: getComputedStyle(line).direction, tokens };
    }, arabicLine);

    assert.equal(layout.dir, "auto");
    assert.equal(layout.direction, "rtl", "the line runs right to left");
    assert.deepEqual(
      layout.tokens.map((t) => [t.text, t.dir, t.direction]),
      [
        ["\\section{", "ltr", "ltr"],
        ["}", "ltr", "ltr"],
        ["\\textbf{", "ltr", "ltr"],
        ["}", "ltr", "ltr"],
      ],
    );
    for (const token of layout.tokens) {
      const ascending = token.xs.every((x, i) => i === 0 || x > token.xs[i - 1]);
      assert.ok(ascending, `${token.text} reads left to right: ${token.xs.join(", ")}`);
    }
    // Right to left between runs: the first command sits at the right end of the line.
    assert.ok(layout.tokens[0].xs[0] > layout.tokens[2].xs[0], "\\section{ lies right of \\textbf{");
    await screenshot(browser, "problems-rtl-line");
  });

  test("errors in an included file and in the main file are listed, and a click lands on the line", async () => {
    const { browser } = app;
    await openFile(browser, "main.tex");
    await clickCompile(browser);

    const rows = async () =>
      browser.execute(() =>
        [...document.querySelectorAll('[data-testid="problem-row"]')].map((r) => ({ title: r.title, text: r.textContent })),
      );
    await waitFor(async () => (await rows()).length >= 2, { timeout: 60000, what: "the problems to be listed" });
    const listed = await rows();
    const inChapter = listed.findIndex((r) => r.title === "Go to chapter.tex:3");
    const inMain = listed.findIndex((r) => r.title === "Go to main.tex:4");
    assert.ok(inChapter >= 0 && inMain > inChapter, `both errors in log order: ${JSON.stringify(listed)}`);
    assert.match(listed[inChapter].text, /Undefined control sequence/);
    assert.match((await textOf(browser, 'section[aria-label="Problems"]')) ?? "", /Build stopped/);

    // The open file's own error is marked; the included file's is not.
    const markedMain = await browser.execute(() =>
      [...document.querySelectorAll(".cm-diag-error")].map((l) => l.textContent),
    );
    assert.deepEqual(markedMain, ["Main text \\undefinedinmain."]);

    await (await browser.$('[title="Go to chapter.tex:3"]')).click();
    await waitFor(async () => (await openFileName(browser)) === "chapter.tex", { what: "chapter.tex to open" });
    const landed = async () =>
      browser.execute(() => ({
        active: document.querySelector(".cm-activeLine")?.textContent ?? null,
        selected: window.getSelection()?.toString() ?? "",
        marked: [...document.querySelectorAll(".cm-diag-error")].map((l) => [l.textContent, l.title]),
      }));
    await waitFor(async () => (await landed()).active === "\\undefinedinchapter here", { what: "the cursor on line 3" });
    const state = await landed();
    assert.equal(state.selected, "\\undefinedinchapter here");
    assert.equal(state.marked.length, 1);
    assert.equal(state.marked[0][0], "\\undefinedinchapter here");
    assert.match(state.marked[0][1], /Undefined control sequence/);

    await screenshot(browser, "problems");
  });

  test("after two lines are typed above an error, its row and a click follow the mark", async () => {
    const { browser } = app;
    await (await browser.$('[title="Go to main.tex:4"]')).click();
    await waitFor(async () => (await openFileName(browser)) === "main.tex", { what: "main.tex to open" });
    // At the end of line 2 ("\\begin{document}"), typed as a writer would.
    await (await browser.$(".cm-content")).click();
    await browser.keys(["Control", "Home"]);
    await browser.keys(["Control"]);
    await browser.keys("ArrowDown");
    await browser.keys("End");
    for (const typed of ["Enter", "First new line.", "Enter", "Second new line."]) await browser.keys(typed);

    const mainRow = async () =>
      browser.execute(() => {
        const row = [...document.querySelectorAll('[data-testid="problem-row"]')].find((r) => r.title.startsWith("Go to main.tex"));
        return row ? { title: row.title, text: row.textContent } : null;
      });
    await waitFor(async () => (await mainRow())?.title === "Go to main.tex:6", { what: "the row to read main.tex:6" });
    assert.match((await mainRow()).text, /main\.tex:6/);
    const marked = await browser.execute(() => [...document.querySelectorAll(".cm-diag-error")].map((l) => l.textContent));
    assert.deepEqual(marked, ["Main text \\undefinedinmain."]);

    // Away from the line, then back through the row.
    await browser.keys(["Control", "Home"]);
    await browser.keys(["Control"]);
    await (await browser.$('[title="Go to main.tex:6"]')).click();
    await waitFor(async () => (await textOf(browser, ".cm-activeLine")) === "Main text \\undefinedinmain.", {
      what: "the cursor on the error's line",
    });
    assert.equal(await textOf(browser, ".cm-activeLineGutter"), "6");
    await screenshot(browser, "problems-followed");
  });

  test("a problem in a file of the TeX installation says so on its row, joined as TeX printed it, and a click opens nothing", async () => {
    const { browser } = app;
    await openFile(browser, "needs-xetex.tex");
    await (await browser.$('button[aria-haspopup="listbox"]')).click();
    await (await browser.$('//ul[@aria-label="Engine"]//button[normalize-space()="pdfLaTeX"]')).click();
    await clickCompile(browser);

    const fontspecRow = () =>
      browser.execute(() => {
        const row = [...document.querySelectorAll('[data-testid="problem-row"]')].find((r) =>
          r.textContent.includes("fontspec.sty:45"),
        );
        if (!row) return null;
        return {
          message: row.querySelector("span > span").textContent,
          outside: row.querySelector('[data-testid="problem-outside"]')?.textContent ?? null,
          title: row.title,
          disabled: row.disabled,
        };
      });
    await waitFor(async () => (await fontspecRow()) !== null, { timeout: 60000, what: "the row in fontspec.sty" });
    await screenshot(browser, "problems-tex-installation");

    await (await browser.$('[data-testid="problem-row"]')).click();
    // Commands answer in turn: once this one has, a read the click asked for has answered too.
    await invoke(browser, "file_exists", { path: "needs-xetex.tex" });
    assert.equal(await errorBarText(browser), null, "a click gives no error");
    assert.equal(await openFileName(browser), "needs-xetex.tex", "a click opens nothing");

    const row = await fontspecRow();
    assert.equal(row.outside, "TeX installation · not opened");
    assert.equal(row.title, "fontspec.sty belongs to the TeX installation, not to this project: it is not opened here");
    assert.equal(row.disabled, true);
    assert.match(row.message, /^Fatal Package fontspec Error: The fontspec package requires either XeTeX or LuaTeX\. You must change/);
    assert.doesNotMatch(row.message, /\(fontspec\)| {2}/, "no continuation prefixes, no runs of blanks");
    const shown = await browser.execute(() => document.body.innerText);
    assert.ok(!shown.includes("/texmf-dist/"), "no text names the file by its full path");
  });
});
