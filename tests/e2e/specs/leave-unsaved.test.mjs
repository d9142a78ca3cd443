// Leaving edits that cannot be saved, on the real program: opening another file asks once whether
// the edits may go, its button saying what it does, and one click on it goes on; the question
// before reloading a file changed on disk names its button by what it does too. Cancel stays the
// button Enter presses on both.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  answerDialogs,
  askedQuestions,
  clickButton,
  closeApp,
  openFileName,
  openFolder,
  startApp,
  textOf,
  typeOnNewLine,
  waitFor,
} from "../lib/app.mjs";

const article = (body) => `\\documentclass{article}\n\\begin{document}\n${body}\n\\end{document}\n`;

describe("leaving edits that cannot be saved", () => {
  let app;
  let folder;

  before(async () => {
    app = await startApp();
    folder = join(app.profile.home, "Essay");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "main.tex"), article("Main."));
    writeFileSync(join(folder, "notes.tex"), "Notes.\n");
    await openFolder(app, folder);
  });

  after(() => closeApp(app));

  /** Types on a new line at the end of the open file and waits for the unsaved mark. */
  async function typeAtEnd(text) {
    await typeOnNewLine(app.browser, text);
    await waitFor(async () => (await app.browser.$('[data-testid="unsaved-mark"]')).isExisting(), { what: "the unsaved mark" });
  }

  test("the question before reloading a changed file names its button by what it does", async () => {
    const { browser, profile } = app;
    await typeAtEnd("Typed here.");
    writeFileSync(join(folder, "main.tex"), article("Changed by another program."));
    await browser.keys(["Control", "s"]);
    await browser.keys(["Control"]);
    await waitFor(async () => (await textOf(browser, '[data-testid="disk-change-banner"]')) !== null, { what: "the banner" });

    answerDialogs(profile, "Cancel");
    await clickButton(browser, "Reload it from disk");
    await waitFor(() => askedQuestions(profile).length === 1, { what: "the question" });
    const [question] = askedQuestions(profile);
    assert.equal(question.message, "Reload 'main.tex' as it is on disk? Your unsaved edits will be lost.");
    assert.deepEqual(question.labels, ["Reload from disk", "Cancel"]);
    assert.equal(question.default, "Cancel");
  });

  test("opening another file asks once whether the edits may go, and one yes opens it", async () => {
    const { browser, profile } = app;
    // main.tex becomes a folder: the save cannot replace it, not even as root.
    const main = join(folder, "main.tex");
    rmSync(main);
    mkdirSync(main);
    const asked = askedQuestions(profile).length;

    answerDialogs(profile, true); // the first button: leave the edits
    await (await browser.$('//button[normalize-space()="notes.tex"]')).click();
    await waitFor(async () => (await openFileName(browser)) === "notes.tex" || askedQuestions(profile).length > asked + 1, {
      timeout: 30000,
      what: "notes.tex to open",
    });
    const questions = askedQuestions(profile).slice(asked);
    assert.equal(questions.length, 1, `asked once: ${JSON.stringify(questions)}`);
    assert.match(questions[0].message, /^Could not save main\.tex: .*\n\nDiscard the unsaved changes and go on\?$/s);
    assert.deepEqual(questions[0].labels, ["Leave without saving", "Cancel"]);
    assert.equal(questions[0].default, "Cancel");
    assert.equal(await openFileName(browser), "notes.tex");
  });
});
