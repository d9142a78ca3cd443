// The whole project view on the real program with an Arabic document: the editor's right-to-left
// text, the Problems panel with what XeLaTeX reported, and the PDF drawn beside them.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { clickCompile, screenshot, startWithProject, textOf, waitFor } from "../lib/app.mjs";

// Compiles to a PDF while leaving a warning (an unknown reference) and a layout note (an overfull line).
const arabicDocument = [
  "% !TEX program = xelatex",
  "\\documentclass{article}",
  "\\usepackage{polyglossia}",
  "\\setmainlanguage{arabic}",
  "\\setotherlanguage{english}",
  "\\newfontfamily\\arabicfont[Script=Arabic]{Amiri}",
  "\\begin{document}",
  "\\section{مقدمة}",
  "هذا نص عربي للتجربة، وفيه إشارة إلى قسم غير موجود \\ref{sec:missing}.",
  "",
  "\\textenglish{\\hbox{An English box that is far too wide for the line it sits on, so it overflows the right margin by a long way.}}",
  "",
  "\\section{خاتمة}",
  "نص الخاتمة.",
  "\\end{document}",
  "",
].join("\n");

describe("project view", () => {
  let app;
  let folder;
  let close;

  before(async () => {
    ({ app, folder, close } = await startWithProject({ "main.tex": arabicDocument }, "vellora-view-"));
  });

  after(async () => {
    await close?.();
  });

  test("an Arabic document compiles; its problems are listed and its PDF is drawn", async () => {
    const { browser } = app;
    await clickCompile(browser);
    await waitFor(() => existsSync(join(folder, "main.pdf")), { timeout: 90000, what: "the PDF" });

    const problemsTab = "//button[starts-with(normalize-space(), 'Problems (')]";
    await waitFor(async () => (await (await browser.$(problemsTab)).isExisting()), { timeout: 30000, what: "the Problems panel" });
    const rows = await browser.execute(() =>
      [...document.querySelectorAll('[data-testid="problem-row"]')].map((b) => b.textContent ?? ""),
    );
    assert.ok(rows.some((t) => /sec:missing/.test(t)), `the unknown reference is listed: ${JSON.stringify(rows)}`);
    assert.ok(rows.some((t) => /Overfull/.test(t)), `the overfull line is listed: ${JSON.stringify(rows)}`);

    await waitFor(async () => (await textOf(browser, '[data-testid="pdf-title"]')) === "main.pdf · 1 page", {
      timeout: 30000,
      what: "one page in the preview",
    });
    // The page was really drawn: some of its pixels are not white.
    await waitFor(
      async () =>
        browser.execute(() => {
          const canvas = document.querySelector("canvas.pdf-page");
          if (!canvas || canvas.width === 0) return false;
          const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
          for (let i = 0; i < data.length; i += 4) if (data[i] < 200) return true;
          return false;
        }),
      { timeout: 30000, what: "ink on the first page" },
    );

    // The Arabic lines of the source run right to left.
    const directions = await browser.execute(() =>
      [...document.querySelectorAll(".cm-line")]
        .filter((l) => /[\u0600-\u06FF]/.test(l.textContent ?? ""))
        .map((l) => getComputedStyle(l).direction),
    );
    assert.ok(directions.length >= 3 && directions.every((d) => d === "rtl"), JSON.stringify(directions));

    await screenshot(browser, "project-view-arabic");
  });
});
