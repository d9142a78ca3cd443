// Saving over a file another program changed, on the real program: Control+S writes nothing and
// the window asks; the person overwrites the file with the editor's text, or reloads it after
// agreeing to drop the edits. Files written with CR LF line ends, and a new project from the Lesson
// plan template (whose main file once mixed CR LF and LF), open without the unsaved mark.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  answerDialogs,
  askedQuestions,
  clickButton,
  editorText,
  invoke,
  openFile,
  openFolder,
  screenshot,
  sleep,
  startApp,
  startWithProject,
  textOf,
  waitFor,
} from "../lib/app.mjs";

const mainText = "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n";
const otherProgramsText = "\\documentclass{article}\n\\begin{document}\nWritten by another program.\n\\end{document}\n";
const windowsText = "\\documentclass{article}\r\n\\begin{document}\r\nLines ending in CR LF.\r\n\\end{document}\r\n";
const question = "'main.tex' was changed on disk since you opened it.";

/** Whether the toolbar shows the unsaved mark, asked inside the page in one step: the toolbar
 * renders again as the file changes, and an element found through the driver can go meanwhile. */
const hasUnsavedMark = (browser) => browser.execute(() => document.querySelector('[data-testid="unsaved-mark"]') !== null);

describe("a file changed on disk", () => {
  let app;
  let folder;
  const mainPath = () => join(folder, "main.tex");
  const onDisk = () => readFileSync(mainPath(), "utf8");

  before(async () => {
    app = await startApp();
    folder = join(app.profile.home, "Lessons");
    mkdirSync(folder, { recursive: true });
    writeFileSync(mainPath(), mainText);
    writeFileSync(join(folder, "windows.tex"), windowsText);
    await openFolder(app, folder);
  });

  after(async () => {
    if (app) {
      await screenshot(app.browser, "disk-change").catch((e) => console.log(`no screenshot: ${e.message}`));
      await app.stop();
      app.profile.remove();
    }
  });

  const unsavedMark = () => hasUnsavedMark(app.browser);
  const banner = () => textOf(app.browser, '[data-testid="disk-change-banner"]');

  /** Types at the end of the open file and waits for the unsaved mark. */
  async function typeAtEnd(text) {
    const { browser } = app;
    await (await browser.$(".cm-content")).click();
    await browser.keys(["Control", "End"]);
    await browser.keys(["Control"]);
    await browser.keys(text);
    await waitFor(unsavedMark, { what: "the unsaved mark" });
  }

  async function pressSave() {
    await app.browser.keys(["Control", "s"]);
    await app.browser.keys(["Control"]);
  }

  /** A command after the save: any write the save started has reached the disk before its answer. */
  const afterTheSave = () => invoke(app.browser, "file_exists", { path: mainPath() });

  test("Control+S over another program's change writes nothing and asks", async () => {
    await typeAtEnd("% my edit");
    writeFileSync(mainPath(), otherProgramsText);
    await pressSave();
    await waitFor(async () => (await banner()) !== null, { what: "the question" });
    assert.match(await banner(), new RegExp(`^${question.replace(/[.\\]/g, "\\$&")}`));
    await afterTheSave();
    assert.equal(onDisk(), otherProgramsText);
    assert.ok(await unsavedMark(), "the edit stays unsaved");
    assert.match(await editorText(app.browser), /% my edit/);
    await screenshot(app.browser, "disk-change-question");
  });

  test("overwriting writes the editor's text and the file is saved", async () => {
    await clickButton(app.browser, "Overwrite it with this text");
    await waitFor(() => onDisk().includes("% my edit"), { what: "the editor's text on disk" });
    assert.ok(!onDisk().includes("Written by another program."));
    await waitFor(async () => !(await unsavedMark()) && (await banner()) === null, { what: "the mark and the question to go" });
    // The next save goes through without a question.
    await typeAtEnd(" and more");
    await pressSave();
    await waitFor(() => onDisk().includes("% my edit and more"), { what: "the second save" });
    assert.equal(await banner(), null);
  });

  test("reloading asks before the edits go, then shows the text on disk", async () => {
    await typeAtEnd("% edit to drop");
    writeFileSync(mainPath(), otherProgramsText);
    await pressSave();
    await waitFor(async () => (await banner()) !== null, { what: "the question" });

    // Declined: nothing changes.
    answerDialogs(app.profile, false);
    await clickButton(app.browser, "Reload it from disk");
    await waitFor(() => readFileSync(app.profile.answers, "utf8").trim() === "", { what: "the confirmation" });
    await afterTheSave();
    assert.match(await editorText(app.browser), /% edit to drop/);
    assert.ok(await unsavedMark());

    answerDialogs(app.profile, true);
    await clickButton(app.browser, "Reload it from disk");
    await waitFor(async () => (await editorText(app.browser)).includes("Written by another program."), {
      what: "the text on disk in the editor",
    });
    assert.ok(!(await editorText(app.browser)).includes("% edit to drop"));
    await waitFor(async () => !(await unsavedMark()) && (await banner()) === null, { what: "the mark and the question to go" });
    assert.equal(onDisk(), otherProgramsText);
  });

  test("Enter keeps the edits on the reload question and on leaving the file", async () => {
    const { browser, profile } = app;
    const theirs = otherProgramsText.replace("another", "a third");
    await typeAtEnd("% edit to hold");
    writeFileSync(mainPath(), theirs);
    await pressSave();
    await waitFor(async () => (await banner()) !== null, { what: "the question" });

    /** Answers the next native question with Enter; resolves with what it asked. */
    async function enterOn(ask, what) {
      const asked = askedQuestions(profile).length;
      answerDialogs(profile, { key: "Return" });
      await ask();
      await waitFor(() => askedQuestions(profile).length === asked + 1, { what });
      // Time for Enter to reach the box and for anything it started to reach the editor and disk.
      await sleep(1000);
      await afterTheSave();
      return askedQuestions(profile)[asked];
    }
    const keptEverything = async () => {
      assert.match(await editorText(browser), /% edit to hold/);
      assert.ok(await unsavedMark(), "the edit stays unsaved");
      assert.equal(onDisk(), theirs);
    };

    const reload = await enterOn(() => clickButton(browser, "Reload it from disk"), "the reload question");
    assert.equal(reload.message, "Reload 'main.tex' as it is on disk? Your unsaved edits will be lost.");
    await keptEverything();
    assert.equal(reload.default, "Cancel");

    const leave = await enterOn(
      async () => await (await browser.$('//button[normalize-space()="windows.tex"]')).click(),
      "the question on leaving the file",
    );
    assert.match(leave.message, /\n\nDiscard the unsaved changes and go on\?$/);
    await keptEverything();
    assert.ok(!(await editorText(browser)).includes("Lines ending in CR LF."));
    assert.equal(leave.default, "Cancel");

    // Back to a saved file for the tests after this one.
    await clickButton(browser, "Overwrite it with this text");
    await waitFor(async () => !(await unsavedMark()) && (await banner()) === null, { what: "the file to be saved" });
  });

  test("a file with CR LF line ends opened from the Explorer shows no unsaved mark", async () => {
    await openFile(app.browser, "windows.tex");
    await waitFor(async () => (await editorText(app.browser)).includes("Lines ending in CR LF."), { what: "windows.tex" });
    // The mark would show as soon as the editor has taken the text in.
    await sleep(1000);
    assert.equal(await unsavedMark(), false);
  });
});

describe("a project whose main file has CR LF line ends", () => {
  let project;
  before(async () => {
    project = await startWithProject({ "main.tex": windowsText });
  });
  after(async () => {
    await project?.close();
  });

  test("opens without the unsaved mark, and an edit typed and taken back leaves none", async () => {
    const { browser } = project.app;
    const unsavedMark = () => hasUnsavedMark(browser);
    await waitFor(async () => (await editorText(browser)).includes("Lines ending in CR LF."), { what: "main.tex" });
    await sleep(1000);
    assert.equal(await unsavedMark(), false);
    await (await browser.$(".cm-content")).click();
    await browser.keys("x");
    await waitFor(unsavedMark, { what: "the unsaved mark" });
    await browser.keys("Backspace");
    await waitFor(async () => !(await unsavedMark()), { what: "the unsaved mark to go" });
    assert.equal(readFileSync(join(project.folder, "main.tex"), "utf8"), windowsText);
  });
});

describe("a new project from the Lesson plan template", () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    if (app) {
      await app.stop();
      app.profile.remove();
    }
  });

  test("opens without the unsaved mark, its main file written with one kind of line end", async () => {
    const { browser, profile } = app;
    const location = join(profile.home, "Projects");
    mkdirSync(location, { recursive: true });
    await clickButton(browser, "New project");
    await (await browser.$("#np-template")).waitForExist({ timeout: 20000 });
    await (await browser.$("#np-template")).selectByAttribute("value", "lesson-plan");
    const nameField = await browser.$("#np-name");
    await nameField.clearValue();
    await nameField.setValue("lesson");
    const locationField = await browser.$("#np-location");
    await locationField.clearValue();
    await locationField.setValue(location);
    await clickButton(browser, "Create project");
    await waitFor(async () => (await editorText(browser)).includes("\\documentclass"), {
      timeout: 30000,
      what: "the lesson plan in the editor",
    });
    await sleep(1000);
    await screenshot(browser, "lesson-plan-opened");
    assert.equal(await hasUnsavedMark(browser), false);

    const main = readFileSync(join(location, "lesson", "main.tex"), "utf8");
    assert.equal(main.split("\r\n").length - 1, main.split("\n").length - 1, "every line end is CR LF");
    assert.match(main, /\\setmainlanguage\[numerals=maghrib\]\{arabic\}\r\n/);
  });
});
