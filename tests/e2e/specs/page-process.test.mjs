// The page's process killed (kill -9 of the program's own WebKitWebProcess), in the real window:
// the page comes back on its own with the project and the file it had open, as they are on disk,
// and says what happened and what could not be kept (the unsaved edits, naming the file, and a
// build that was running); a native question the dead page had asked goes with it; real keys
// typed afterwards reach the editor and Ctrl+S saves them; a close after it asks nothing and ends
// the program. A page that keeps dying is not started again for ever: the fourth death within two
// minutes is put to the person.
//
// The driver ends its session when the page's process goes, so these programs run with WebKit's
// remote inspector on and are driven again through a new session (startReattachableApp).
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  answerDialogs,
  askedQuestions,
  clickCompile,
  errorBarText,
  openFile,
  openFileName,
  openFolder,
  screenshot,
  startReattachableApp,
  textOf,
  typeOnNewLine,
  waitFor,
} from "../lib/app.mjs";
import { childrenOf, webProcessOf } from "../lib/processes.mjs";
import { windowManagerClose } from "../lib/window.mjs";
import { startXInput } from "../lib/x_input.mjs";

const article = (body) => `\\documentclass{article}\n\\begin{document}\n${body}\n\\end{document}\n`;
const folders = [];
function projectFolder(files) {
  const folder = mkdtempSync(join(tmpdir(), "vellora-page-process-"));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
  folders.push(folder);
  return folder;
}

/** The editor's lines, as it shows them. */
const editorLines = (browser) =>
  browser.execute(() => [...document.querySelectorAll(".cm-content .cm-line")].map((line) => line.textContent).join("\n"));

/** The TeX engines the program runs. */
const engines = (app) => childrenOf(app.pid).filter((child) => /latex|tex$/.test(child.name));

/** Kills the program's page process as `kill -9` would; resolves with its id. */
function killPageProcess(app) {
  const pid = webProcessOf(app.pid);
  assert.ok(pid, "the program has a page process");
  process.kill(pid, "SIGKILL");
  return pid;
}

/** Waits until a page process other than `killed` runs for the program. */
async function newPageProcess(app, killed, what = "a new page process") {
  let pid = null;
  await waitFor(() => (pid = webProcessOf(app.pid)) !== null && pid !== killed, { what });
  return pid;
}

async function waitForNotice(browser, notice) {
  let shown = null;
  await waitFor(async () => (shown = await errorBarText(browser)) === notice, { what: "the notice", timeout: 30000 }).catch(
    () => assert.equal(shown, notice),
  );
}

/** Runs `body` with a program of its own, ended afterwards whatever happened (its window would
 * stay on the display for the next test's window count). */
async function withApp(body) {
  const app = await startReattachableApp();
  try {
    await body(app);
  } finally {
    await app.stop();
    app.profile.remove();
  }
}

describe("the page's process killed", () => {
  after(() => {
    for (const folder of folders) rmSync(folder, { recursive: true, force: true });
  });

  test("the page comes back with the open file as saved, says what was lost, and takes keys and the close", () =>
    withApp(async (app) => {
      const chapter = "Saved chapter text.\n";
      // A build that never ends on its own runs when the page dies.
      const folder = projectFolder({ "main.tex": article("\\input{chapter}\\def\\forever{\\forever}\\forever"), "chapter.tex": chapter });
      let { browser } = app;
      await openFolder(app, folder);
      await clickCompile(browser);
      await waitFor(async () => (await textOf(browser, "header"))?.includes("Compiling"), { what: "the build to start" });
      await waitFor(() => engines(app).length === 1, { what: "the build's engine to run" });
      await openFile(browser, "chapter.tex");
      await typeOnNewLine(browser, "unsaved words");
      await waitFor(async () => (await browser.$('[data-testid="unsaved-mark"]')).isExisting(), { what: "the unsaved mark" });

      // Real keys held for a page that is stuck, then the page dies.
      const x = startXInput();
      try {
        // The first key sticks the page's thread: the keys after it wait for its answer.
        await browser.execute(() =>
          window.addEventListener(
            "keydown",
            () => {
              const end = Date.now() + 60000;
              while (Date.now() < end);
            },
            { capture: true, once: true },
          ),
        );
        await x.type("heldkeys");
        const killed = killPageProcess(app);
        await newPageProcess(app, killed);
        browser = await app.reattach();

        await waitForNotice(
          browser,
          "The editor stopped unexpectedly and was started again. Your unsaved changes to 'chapter.tex' were lost; " +
            "your files are as they were last saved. The build that was running was stopped.",
        );
        await screenshot(browser, "page-process-back");
        assert.equal(await openFileName(browser), "chapter.tex");
        assert.equal(await editorLines(browser), chapter);
        assert.ok(!(await textOf(browser, "header")).includes("Compiling"), "no build shows as running");
        await waitFor(() => engines(app).length === 0, { what: "the build's engine to end" });

        // Real keys reach the editor, and Ctrl+S saves them.
        await (await browser.$(".cm-content")).click();
        await browser.keys(["Control", "End"]);
        await browser.keys(["Control"]);
        await x.type("typedafter");
        await x.keys("Control_L+s");
        const saved = `${chapter}typedafter`;
        await waitFor(() => readFileSync(join(folder, "chapter.tex"), "utf8") === saved, { what: "the keys saved" }).catch(() =>
          assert.equal(readFileSync(join(folder, "chapter.tex"), "utf8"), saved),
        );
      } finally {
        x.stop();
      }

      // Nothing to keep: the close asks nothing and ends the program.
      await windowManagerClose();
      await waitFor(() => app.ended(), { what: "the program to end", timeout: 30000 });
      assert.deepEqual(askedQuestions(app.profile), []);
  }));

  test("a question the page had asked goes with it", () =>
    withApp(async (app) => {
      const folder = projectFolder({ "main.tex": article("Mine.") });
      let { browser } = app;
      await openFolder(app, folder);
      await typeOnNewLine(browser, "Typed here.");
      await waitFor(async () => (await browser.$('[data-testid="unsaved-mark"]')).isExisting(), { what: "the unsaved mark" });
      const theirs = article("Changed by another program.");
      writeFileSync(join(folder, "main.tex"), theirs);

      // The save on close is refused, and the page asks whether to close without saving.
      const x = startXInput();
      try {
        await windowManagerClose();
        await waitFor(async () => (await x.windows()) === 2, { what: "the page's question" });
        const killed = killPageProcess(app);
        await waitFor(async () => (await x.windows()) === 1, { what: "the question to go with the page" });
        await newPageProcess(app, killed);
      } finally {
        x.stop();
      }
      browser = await app.reattach();
      await waitForNotice(
        browser,
        "The editor stopped unexpectedly and was started again. Your unsaved changes to 'main.tex' were lost; " +
          "your files are as they were last saved.",
      );
      assert.equal(await editorLines(browser), theirs);
      assert.equal(askedQuestions(app.profile).length, 1);

      await windowManagerClose();
      await waitFor(() => app.ended(), { what: "the program to end", timeout: 30000 });
      assert.equal(askedQuestions(app.profile).length, 1, "nothing more was asked");
      assert.equal(readFileSync(join(folder, "main.tex"), "utf8"), theirs);
  }));

  test("a page that keeps dying is started again three times, then the person is asked", () =>
    withApp(async (app) => {
      // Each death once the page is back (a page process killed while it starts takes WebKit's
      // whole program down with it, whatever the program does).
      for (let death = 1; death <= 3; death++) {
        await newPageProcess(app, killPageProcess(app), `the page started again after death ${death}`);
        await app.reattach();
      }
      assert.deepEqual(askedQuestions(app.profile), [], "three restarts ask nothing");

      answerDialogs(app.profile, "Close window");
      killPageProcess(app);
      await waitFor(() => app.ended(), { what: "the program to end", timeout: 30000 });
      assert.deepEqual(askedQuestions(app.profile), [
        {
          message:
            "The editor has stopped several times within two minutes, so it was not started again on its own.\n\n" +
            "Your files are as they were last saved; changes that were not saved are lost.",
          labels: ["Close window", "Start again"],
          default: "Start again",
        },
      ]);
  }));
});
