// Completion in the LaTeX editor on the real program: command names, labels of the document and
// packages that the installed TeX distribution has.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { screenshot, sleep, startWithProject, waitFor } from "../lib/app.mjs";

const mainFile = [
  "\\documentclass{article}",
  "\\begin{document}",
  "\\section{Introduction}\\label{sec:intro}",
  "Text.",
  "",
].join("\n");

/** The editor's lines as the page shows them. */
async function editorLines(browser) {
  return browser.execute(() => [...document.querySelectorAll(".cm-content .cm-line")].map((line) => line.textContent));
}

/** Labels and details of the open completion list (empty when none is open). */
async function completionOptions(browser) {
  return browser.execute(() =>
    [...document.querySelectorAll(".cm-tooltip-autocomplete li")].map((item) => ({
      label: item.querySelector(".cm-completionLabel")?.textContent ?? "",
      detail: item.querySelector(".cm-completionDetail")?.textContent ?? "",
      selected: item.getAttribute("aria-selected") === "true",
    })),
  );
}

async function waitForOption(browser, label, what) {
  let options = [];
  await waitFor(
    async () => {
      options = await completionOptions(browser);
      return options.some((o) => o.label === label);
    },
    { what, timeout: 20000 },
  ).catch((failure) => {
    throw new Error(`${failure.message}; the list held ${JSON.stringify(options.map((o) => o.label))}`);
  });
  // The list ignores accepting keys for a moment after it opens, so that a fast typist's Enter is a line break.
  await sleep(300);
  return options;
}

/**
 * Types `text` as separate key presses `pause` ms apart, as a fast typist would. (Sent as one
 * action without pauses, the driver's window system merges a repeated key into one press, in
 * any text field.)
 */
async function typeAtSpeed(browser, text, pause) {
  const actions = [...text].flatMap((key) => [
    { type: "keyDown", value: key },
    { type: "keyUp", value: key },
    { type: "pause", duration: pause },
  ]);
  await browser.performActions([{ type: "key", id: "keyboard", actions }]);
  await browser.releaseActions();
}

describe("completion", () => {
  let app;
  let close;

  before(async () => {
    ({ app, close } = await startWithProject({ "main.tex": mainFile }, "vellora-completion-"));
  });

  after(async () => {
    await close?.();
  });

  test("typing \\sec offers \\section, and Tab accepts it", async () => {
    const { browser } = app;
    await (await browser.$(".cm-content")).click();
    await browser.keys(["Control", "End"]);
    await browser.keys(["Control"]);
    await browser.keys("\\sec");
    const options = await waitForOption(browser, "\\section", "\\section in the completion list");
    assert.equal(options[0].label, "\\section", "the best match comes first");
    await screenshot(browser, "completion");
    await browser.keys("Tab");
    await waitFor(async () => (await editorLines(browser)).includes("\\section{}"), { what: "\\section{} in the editor" });
    assert.deepEqual(await completionOptions(browser), []);
  });

  test("\\ref{ offers the document's labels", async () => {
    const { browser } = app;
    await browser.keys("Escape");
    await browser.keys("End");
    await browser.keys("Enter");
    await browser.keys("\\ref{");
    await waitForOption(browser, "sec:intro", "the label sec:intro");
    await browser.keys("Enter");
    await waitFor(async () => (await editorLines(browser)).includes("\\ref{sec:intro}"), {
      what: "\\ref{sec:intro} in the editor",
    });
  });

  test("\\usepackage{ marks the packages that the TeX distribution has", async () => {
    const { browser } = app;
    await browser.keys("End");
    await browser.keys("Enter");
    await browser.keys("\\usepackage{ams");
    const options = await waitForOption(browser, "amsmath", "amsmath in the package list");
    await waitFor(
      async () => (await completionOptions(browser)).find((o) => o.label === "amsmath")?.detail === "installed",
      { what: "amsmath marked installed", timeout: 30000 },
    ).catch((failure) => {
      throw new Error(`${failure.message}: ${JSON.stringify(options)}`);
    });
    await screenshot(browser, "completion-packages");
  });

  test("nothing typed is lost while the completion list opens and filters", async () => {
    const { browser } = app;
    const typed = "\\textbff{b} $\\gamma$ \\eqqref aa \\alpha";
    for (const pause of [60, 15]) {
      await browser.keys("Escape");
      await browser.keys(["Control", "End"]);
      await browser.keys(["Control"]);
      await browser.keys("Enter");
      await typeAtSpeed(browser, typed, pause);
      await waitFor(async () => (await editorLines(browser)).includes(typed), { what: `the typed line (${pause} ms apart)` }).catch(
        async (failure) => {
          const lines = await editorLines(browser);
          throw new Error(`${failure.message}; the last lines read ${JSON.stringify(lines.slice(-2))}`);
        },
      );
    }
  });
});
