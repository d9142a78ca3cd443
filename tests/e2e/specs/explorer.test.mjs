// The Explorer on the real program: new files through the program's own name dialog (also inside a
// sub-folder, the tree opening down to them and the toolbar naming them as the project does; a
// name that makes no file, or one outside the project, refused with a text that says why, and one
// the program refuses (it exists) refused in the dialog too, where it can be corrected; a folder
// named like a Windows drive read as the folder it is here),
// imports from outside the project with a clashing name, deletions through the row actions into
// the profile's trash, a cancelled deletion that changes nothing, and files the editor cannot open
// (too large, not text, NUL bytes, UTF-16) refused at once with a text that says why and names
// them as the project does, the window answering keys after them.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, symlinkSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  answerDialogs,
  askedQuestions,
  editorText,
  errorBarText,
  invoke,
  openFolder,
  screenshot,
  sleep,
  startApp,
  typeOnNewLine,
  waitFor,
} from "../lib/app.mjs";

const newFilePrompt = "New file name (e.g. chapter1.tex or chapters/intro.tex):";

describe("explorer", () => {
  let app;
  let folder;
  let outside;
  let trash;

  before(async () => {
    app = await startApp();
    const { profile } = app;
    // Inside the profile's home, so the trash is the profile's own ($XDG_DATA_HOME/Trash).
    folder = join(profile.home, "Thesis");
    outside = join(profile.home, "Downloads");
    trash = join(profile.data, "Trash", "files");
    mkdirSync(join(folder, "figures"), { recursive: true });
    // A name that would be a drive on Windows, and is a folder's name like any other here.
    mkdirSync(join(folder, "c:"));
    mkdirSync(outside, { recursive: true });
    writeFileSync(join(folder, "main.tex"), "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n");
    writeFileSync(join(folder, "figures", "logo.png"), "old logo");
    writeFileSync(join(outside, "logo.png"), "new logo");
    writeFileSync(join(outside, "data.csv"), "x,y\n1,2\n");
    // Files of the outside world: sparse, so they cost no disk.
    for (const [name, size] of [["recording.log", 200 * 2 ** 20], ["disk.img", 3 * 2 ** 30]]) {
      writeFileSync(join(folder, name), "");
      truncateSync(join(folder, name), size);
    }
    writeFileSync(join(folder, "paper.pdf"), Buffer.from("%PDF-1.5\n%\xe2\xe3\xcf\xd3\nstream\n\x78\x9c\x00\x03", "latin1"));
    // NUL bytes are valid UTF-8, but no source holds them: a run of them froze the page.
    writeFileSync(join(folder, "zeros.tex"), Buffer.alloc(4096));
    writeFileSync(join(folder, "notes-utf16.tex"), Buffer.from("\ufeff\\section{Notes}\n", "utf16le"));
  });

  after(async () => {
    if (app) {
      await app.stop();
      app.profile.remove();
    }
  });

  // Read inside the page in one step: an element found through the driver can be replaced by a
  // re-render before the driver asks for its text.
  const textOf = (selector) =>
    app.browser.execute((wanted) => document.querySelector(wanted)?.textContent.trim() ?? null, selector);
  const openFileName = () => textOf('[data-testid="open-file-name"]');
  const row = (name) => app.browser.$(`//ul[@aria-label="Project files"]//button[normalize-space()=${JSON.stringify(name)}]`);
  // Checked inside the page in one step: the tree re-renders while it refreshes, and an element
  // found through the driver can be replaced before the driver asks about it.
  const rowExists = (name) =>
    app.browser.execute(
      (name) => [...document.querySelectorAll('ul[aria-label="Project files"] button')].some((b) => b.textContent.trim() === name),
      name,
    );
  const waitForRow = async (name, present = true) =>
    waitFor(async () => (await rowExists(name)) === present, {
      what: `the row ${name} to ${present ? "appear" : "go"}`,
    });
  const trashed = () => (existsSync(trash) ? readdirSync(trash).sort() : []);
  const errorBar = () => errorBarText(app.browser);

  /** The program's own new-file dialog, once it shows, and its name field. */
  async function newFileDialog() {
    const dialog = await app.browser.$('div[role="dialog"]');
    await dialog.waitForDisplayed({ timeout: 10000, timeoutMsg: "the new-file dialog did not show" });
    return { dialog, field: await dialog.$("input") };
  }
  // What the dialog says of the name in its field: where the file goes ("new-file-target"), or why
  // the name makes no file ("new-file-refusal"); null when it does not say it.
  const dialogSays = (testId) => textOf(`div[role="dialog"] [data-testid="${testId}"]`);
  const willMake = (where) => `Will be created as ${where}`;
  /** Types `answer` over the dialog's name, and waits until the dialog says `text` of it. */
  async function typeName(field, answer, testId, text) {
    await field.setValue(answer);
    await waitFor(async () => (await dialogSays(testId)) === text, { what: `the dialog to say "${text}" of ${answer}` });
  }

  /** Answers the program's own new-file dialog, once it shows asking `prompt`. Each answer is typed
   * in turn, and the dialog must say it makes the file its `where` (as the project names it)
   * before the last one is sent. */
  async function answerNewFileDialog(answers, prompt = newFilePrompt) {
    const { browser } = app;
    const { dialog, field } = await newFileDialog();
    assert.equal(await (await dialog.$("h2")).getText(), "New file");
    assert.equal(await (await dialog.$("label")).getText(), `${prompt}`);
    assert.equal(await field.getValue(), "untitled.tex");
    // The proposed name is selected in the focused field: typing replaces it.
    await waitFor(
      () =>
        browser.execute(() => {
          const field = document.activeElement;
          return field?.localName === "input" && field.selectionStart === 0 && field.selectionEnd === field.value.length;
        }),
      { what: "the proposed name selected in the focused field" },
    );
    for (const { answer, where } of answers) {
      await typeName(field, answer, "new-file-target", willMake(where));
      assert.equal(await field.getValue(), answer);
    }
    await screenshot(browser, "explorer-new-file");
    await sendName(dialog);
  }

  /** Sends the name in the dialog with Enter; the dialog goes once the file is made. */
  async function sendName(dialog) {
    await app.browser.keys("Enter");
    await dialog.waitForDisplayed({ reverse: true, timeoutMsg: "the new-file dialog did not close" });
  }

  /** The file made in a folder's dialog is open again for the tests that delete that folder. */
  async function openAnnexeAgain() {
    await (await row("annexe.tex")).click();
    await waitFor(async () => (await openFileName()) === "chapters/sections/annexe.tex", { what: "annexe.tex to open again" });
  }

  /** Presses a header button that asks for a name, and answers the program's own dialog. */
  async function answerNewFilePrompt(buttonSelector, answer) {
    await (await app.browser.$(buttonSelector)).click();
    await answerNewFileDialog([{ answer, where: answer }]);
  }

  /** Whether the tree shows `name`'s row open (a folder) and which row is the open file's. */
  const folderOpen = (name) =>
    app.browser.execute(
      (name) =>
        [...document.querySelectorAll('ul[aria-label="Project files"] button[aria-expanded="true"]')].some(
          (b) => b.textContent.trim() === name,
        ),
      name,
    );
  const selectedRow = () =>
    textOf('ul[aria-label="Project files"] button[aria-current="true"]');

  /** Shows a row's actions (they appear under the pointer) and presses one. */
  async function rowAction(name, label) {
    // A refresh can replace the row between finding it and pointing at it: find it again then.
    for (let attempt = 1; ; attempt++) {
      try {
        await (await row(name)).moveTo();
        const action = await app.browser.$(`button[aria-label=${JSON.stringify(`${label} ${name}`)}]`);
        await action.waitForDisplayed({ timeout: 5000 });
        await action.click();
        return;
      } catch (error) {
        if (attempt === 3 || !/stale/i.test(String(error))) throw error;
      }
    }
  }

  test("opens the project folder", async () => {
    await openFolder(app, folder);
    await waitForRow("figures");
  });

  test("a file too large for the editor, or not text, is refused at once and the window goes on", async () => {
    const { browser } = app;
    const limit = "; it opens files of up to 32 MB)";
    const notText = "is not a text file, so it cannot be opened in the editor";
    // Named as the project names them, not by the absolute paths the page sends.
    const cases = [
      ["recording.log", "'recording.log' is too large to open in the editor (200 MB" + limit],
      ["disk.img", "'disk.img' is too large to open in the editor (3072 MB" + limit],
      ["paper.pdf", `'paper.pdf' ${notText}`],
      ["zeros.tex", `'zeros.tex' ${notText}`],
      [
        "notes-utf16.tex",
        "Failed to read file 'notes-utf16.tex': the file is UTF-16 text, and the editor opens UTF-8 text only; " +
          "save it as UTF-8 to open it here",
      ],
    ];
    for (const [name, expected] of cases) {
      await (await row(name)).click();
      await waitFor(async () => (await errorBar()) === expected, { what: `the refusal of ${name}` });
      // The editor keeps its file, and the next command is answered.
      assert.equal(await openFileName(), "main.tex");
      assert.deepEqual(await invoke(browser, "file_exists", { path: join(folder, "main.tex") }), { ok: true, value: true });
    }
    await screenshot(browser, "explorer-refused-file");
    // The window answers keys: what is typed reaches the editor.
    await typeOnNewLine(browser, "Typed after the refusals");
    await waitFor(async () => (await editorText(browser)).includes("Typed after the refusals"), {
      what: "the typed line in the editor",
    });
    await (await browser.$('button[aria-label="Dismiss error"]')).click();
    // A text file opens as before.
    await (await row("main.tex")).click();
    await waitFor(async () => (await errorBar()) === null, { what: "the error bar to go" });
  });

  test("a new file from the header's prompt lands on disk, in the tree and in the editor", async () => {
    await answerNewFilePrompt('button[aria-label="New file"]', "appendix.tex");
    await waitFor(async () => (await openFileName()) === "appendix.tex", { what: "appendix.tex to open" });
    assert.ok(existsSync(join(folder, "appendix.tex")));
    await waitForRow("appendix.tex");
  });

  test("a name with a folder creates the folder on the way, and the tree opens down to the new file", async () => {
    await answerNewFilePrompt('button[aria-label="New file"]', "chapters/intro.tex");
    await waitFor(async () => (await openFileName()) === "chapters/intro.tex", { what: "chapters/intro.tex to open" });
    assert.ok(existsSync(join(folder, "chapters", "intro.tex")));
    await waitFor(async () => (await selectedRow()) === "intro.tex", { what: "intro.tex shown as the open file in the tree" });
    assert.ok(await folderOpen("chapters"));
  });

  test("a folder's new-file dialog names paths inside that folder and says where the file goes", async () => {
    const { browser } = app;
    // Closed first: the new file's folders open by themselves.
    await (await row("chapters")).click();
    await waitFor(async () => !(await folderOpen("chapters")), { what: "chapters to close" });
    await rowAction("chapters", "New file in");
    // Typed as the root's example reads, a path inside the folder is named after it again, and the
    // dialog says so before anything is made.
    await answerNewFileDialog(
      [
        { answer: "chapters/annexe.tex", where: "chapters/chapters/annexe.tex" },
        { answer: "sections/annexe.tex", where: "chapters/sections/annexe.tex" },
      ],
      "New file name in chapters (e.g. intro.tex or sections/intro.tex):",
    );
    await waitFor(async () => (await openFileName()) === "chapters/sections/annexe.tex", {
      what: "chapters/sections/annexe.tex to open",
    });
    assert.ok(existsSync(join(folder, "chapters", "sections", "annexe.tex")));
    assert.ok(!existsSync(join(folder, "chapters", "chapters")));
    await waitFor(async () => (await selectedRow()) === "annexe.tex", { what: "annexe.tex shown as the open file in the tree" });
    assert.ok((await folderOpen("chapters")) && (await folderOpen("sections")));
    await screenshot(browser, "explorer-new-file-in-folder");
  });

  test("a folder's dialog reads '..' as the project does and says why a name makes no file", async () => {
    const { browser } = app;
    await rowAction("chapters", "New file in");
    const { dialog, field } = await newFileDialog();
    for (const [answer, refusal] of [
      ["sub/", "'chapters/sub/' names no file: a file name cannot end with '/'"],
      ["..", "'chapters/..' names a folder, not a file"],
      ["../../escape.tex", "'../escape.tex' is outside the open project"],
    ]) {
      await typeName(field, answer, "new-file-refusal", refusal);
      assert.equal(await dialogSays("new-file-target"), null);
      // Enter sends nothing: the dialog stays, and asks again.
      await browser.keys("Enter");
      await sleep(300);
      assert.ok(await dialog.isDisplayed(), `the dialog stays after ${answer}`);
    }
    await screenshot(browser, "explorer-new-file-refused");
    await typeName(field, "../escape.tex", "new-file-target", willMake("escape.tex"));
    await sendName(dialog);
    // The toolbar and the tree name the file where it is.
    await waitFor(async () => (await openFileName()) === "escape.tex", { what: "escape.tex to open, named as the project names it" });
    await waitFor(async () => (await selectedRow()) === "escape.tex", { what: "escape.tex shown as the open file in the tree" });
    assert.ok(existsSync(join(folder, "escape.tex")));
    assert.ok(!existsSync(join(folder, "chapters", "sub")));
    assert.ok(!existsSync(join(app.profile.home, "escape.tex")));
    await openAnnexeAgain();
  });

  test("a name the program refuses stays in the dialog, which says why, and can be corrected there", async () => {
    const { browser } = app;
    // A folder of the project that is a link to one outside it.
    symlinkSync(outside, join(folder, "shared"));
    try {
      await (await browser.$('button[aria-label="New file"]')).click();
      const { dialog, field } = await newFileDialog();
      // Both look fine until the program tries them: the dialog offers to make them.
      for (const [answer, refusal, shot] of [
        ["main.tex", "'main.tex' already exists; choose another name", "explorer-new-file-exists"],
        ["shared/x.tex", "Access denied: 'shared/x.tex' is outside the open project", "explorer-new-file-through-link"],
      ]) {
        await typeName(field, answer, "new-file-target", willMake(answer));
        await browser.keys("Enter");
        await waitFor(async () => (await dialogSays("new-file-refusal")) === refusal, { what: `the dialog to refuse ${answer}` });
        assert.ok(await dialog.isDisplayed(), `the dialog stays after ${answer}`);
        assert.equal(await field.getValue(), answer);
        assert.equal(await dialogSays("new-file-target"), null);
        assert.equal(await errorBar(), null);
        await screenshot(browser, shot);
      }
      // Another name, typed in the same dialog, is made.
      await typeName(field, "preface.tex", "new-file-target", willMake("preface.tex"));
      assert.equal(await dialogSays("new-file-refusal"), null);
      await sendName(dialog);
      await waitFor(async () => (await openFileName()) === "preface.tex", { what: "preface.tex to open" });
      assert.ok(existsSync(join(folder, "preface.tex")));
      assert.ok(!existsSync(join(outside, "x.tex")));
      assert.equal(await errorBar(), null);
    } finally {
      rmSync(join(folder, "shared"));
    }
  });

  test("a folder named like a drive is a folder: '..' in its dialog leads to the project's root", async () => {
    await rowAction("c:", "New file in");
    const { dialog, field } = await newFileDialog();
    await typeName(field, "../../beside.tex", "new-file-refusal", "'../beside.tex' is outside the open project");
    await typeName(field, "../drive.tex", "new-file-target", willMake("drive.tex"));
    await sendName(dialog);
    await waitFor(async () => (await openFileName()) === "drive.tex", { what: "drive.tex to open, named as the project names it" });
    await waitFor(async () => (await selectedRow()) === "drive.tex", { what: "drive.tex shown as the open file in the tree" });
    assert.ok(existsSync(join(folder, "drive.tex")));
    assert.deepEqual(readdirSync(join(folder, "c:")), []);
    await openAnnexeAgain();
  });

  test("imports two files into a folder; the clashing name gets a number", async () => {
    const { browser, profile } = app;
    await (await row("figures")).click();
    await waitForRow("logo.png");
    answerDialogs(profile, [join(outside, "logo.png"), join(outside, "data.csv")]);
    await rowAction("figures", "Import files into");
    await waitForRow("logo (2).png");
    await waitForRow("data.csv");
    assert.deepEqual(readdirSync(join(folder, "figures")).sort(), ["data.csv", "logo (2).png", "logo.png"]);
    await screenshot(browser, "explorer");
  });

  // The folder is made read-only beneath the program by a read-only bind mount of itself (the test
  // runs as root, whom file permissions never stop).
  test("an import into a read-only folder names the file picked and says that the folder refused it", async () => {
    const { browser, profile } = app;
    const figures = join(folder, "figures");
    const before = readdirSync(figures).sort();
    writeFileSync(join(outside, "appendix.tex"), "An appendix.\n");
    execFileSync("mount", ["--bind", figures, figures]);
    try {
      execFileSync("mount", ["-o", "remount,bind,ro", figures]);
      answerDialogs(profile, [join(outside, "appendix.tex")]);
      await rowAction("figures", "Import files into");
      const expected =
        "Could not import: Failed to import 'appendix.tex': the folder 'figures' could not take it: the disk it is on " +
        "is read-only, so nothing can be written there";
      await waitFor(async () => (await errorBar()) === expected, { what: "the refusal of the import" });
      await screenshot(browser, "explorer-import-refused");
    } finally {
      execFileSync("umount", [figures]);
    }
    assert.deepEqual(readdirSync(figures).sort(), before);
    await (await browser.$('button[aria-label="Dismiss error"]')).click();
  });

  test("a cancelled deletion changes nothing", async () => {
    const { profile } = app;
    const before = trashed();
    answerDialogs(profile, "Cancel");
    await rowAction("data.csv", "Delete");
    // The scripted answer is used up once the confirmation has been asked.
    await waitFor(() => readFileSync(profile.answers, "utf8").trim() === "", { what: "the confirmation to be asked" });
    // A command after the answer: a deletion the answer started would have reached the program first.
    assert.deepEqual(await invoke(app.browser, "file_exists", { path: join(folder, "main.tex") }), { ok: true, value: true });
    assert.ok(existsSync(join(folder, "figures", "data.csv")));
    assert.deepEqual(trashed(), before);
    await waitForRow("data.csv");
  });

  test("Enter on the delete question keeps the file: deleting takes a click", async () => {
    const { profile } = app;
    const before = trashed();
    const asked = askedQuestions(profile).length;
    answerDialogs(profile, { key: "Return" });
    await rowAction("data.csv", "Delete");
    await waitFor(() => askedQuestions(profile).length === asked + 1, { what: "the delete question" });
    const question = askedQuestions(profile)[asked];
    assert.deepEqual([question.labels, question.default], [["Delete", "Cancel"], "Cancel"]);
    // Time for Enter to reach the box and for a deletion it started to reach the disk.
    await sleep(1000);
    await invoke(app.browser, "file_exists", { path: join(folder, "main.tex") });
    assert.ok(existsSync(join(folder, "figures", "data.csv")));
    assert.deepEqual(trashed(), before);
  });

  test("deleting a file and a folder moves them to the trash", async () => {
    const { profile } = app;
    answerDialogs(profile, "Delete");
    await rowAction("data.csv", "Delete");
    await waitForRow("data.csv", false);
    assert.ok(!existsSync(join(folder, "figures", "data.csv")));

    answerDialogs(profile, "Delete");
    await rowAction("chapters", "Delete");
    await waitForRow("chapters", false);
    assert.ok(!existsSync(join(folder, "chapters")));
    // The open file lived in the deleted folder: the editor shows the main file now.
    await waitFor(async () => (await openFileName()) === "main.tex", { what: "the editor to go from intro.tex to main.tex" });

    assert.deepEqual(trashed(), ["chapters", "data.csv"]);
    assert.ok(existsSync(join(trash, "chapters", "intro.tex")));
  });

  test("the Recent tab lists the project, name over path, and reopens it", async () => {
    const { browser } = app;
    await (await browser.$('//button[@role="tab"][normalize-space()="Recent"]')).click();
    const item = await browser.$('//ul[@aria-label="Recent projects"]//button[contains(., "Thesis")]');
    await item.waitForExist({ timeout: 10000 });
    assert.equal((await item.getProperty("textContent")).trim(), `Thesis${folder}`);
    await screenshot(browser, "explorer-recent");
    await item.click();
    await waitFor(async () => (await openFileName()) === "main.tex", { what: "the project to open again" });
  });
});
