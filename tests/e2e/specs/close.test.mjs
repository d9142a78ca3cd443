// Closing the window on the real program, every way it can be closed: the driver's close and a
// window manager's close request (the close button's message). What was typed reaches the disk
// first, also while a compilation runs, and keys pressed just before the request reach it even when
// the page lags behind them on a busy machine, while keys pressed after it do not; a save that
// fails keeps the window open, says why and asks whether to close without saving (and why; Enter
// keeps the edit, discarding it takes a click), and once that question is answered, text typed at
// once goes where the cursor was, also after two close requests at once; a page that takes the
// keys before the request slowly is waited for, however long, without a question, while one that
// stopped (its process stopped) is asked about natively and keeps the window and those keys until
// it runs again, as one that never answers is asked about (Enter waits for it); and a window with
// nothing to keep closes at once.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  answerDialogs,
  askedQuestions,
  closeApp,
  editorText,
  openFolder,
  programEnded,
  screenshot,
  sleep,
  startApp,
  textOf,
  typeOnNewLine,
  waitFor,
} from "../lib/app.mjs";
import { keepCoresBusy, processesWith } from "../lib/processes.mjs";
import { windowManagerClose } from "../lib/window.mjs";
import { startXInput } from "../lib/x_input.mjs";

/** The editor's lines, as it shows them. */
const editorLines = (browser) =>
  browser.execute(() => [...document.querySelectorAll(".cm-content .cm-line")].map((line) => line.textContent).join("\n"));

async function waitForEnd(profile, what = "the program to end") {
  await waitFor(() => programEnded(profile), { timeout: 30000, what });
}

const article = (body) => `\\documentclass{article}\n\\begin{document}\n${body}\n\\end{document}\n`;

/** A project folder with `main.tex`; removed after the tests. */
const folders = [];
function projectFolder(text) {
  const folder = mkdtempSync(join(tmpdir(), "vellora-close-"));
  writeFileSync(join(folder, "main.tex"), text);
  folders.push(folder);
  return folder;
}

/** Types `text` on a new line at the end of the open file, without saving. */
async function typeAtEnd(browser, text) {
  await typeOnNewLine(browser, text);
  await waitFor(async () => (await browser.$('[data-testid="unsaved-mark"]')).isExisting(), { what: "the unsaved mark" });
}

async function openWithEdit(text, typed) {
  const folder = projectFolder(text);
  const app = await startApp();
  await openFolder(app, folder);
  await typeAtEnd(app.browser, typed);
  return { app, folder };
}

/** As `openWithEdit`, and main.tex then becomes a folder: the save cannot replace it, not even as
 * root. */
async function openWithUnsavableEdit(text, typed) {
  const { app, folder } = await openWithEdit(text, typed);
  const main = join(folder, "main.tex");
  rmSync(main);
  mkdirSync(main);
  return { app, main };
}

/**
 * Makes the page's thread busy for `ms` as soon as the close request reaches it: a listener of its
 * own, after the page's, spins there, so the page's save cannot go on and it answers nothing
 * meanwhile. Tied to the request itself, it holds however late the request arrives.
 */
async function keepPageBusyOnClose(browser, ms) {
  const failed = await browser.executeAsync((busy, done) => {
    const ipc = window.__VELLORA_IPC__;
    const handler = ipc.transformCallback(() => {
      const end = Date.now() + busy;
      while (Date.now() < end);
    });
    ipc.invoke("plugin:event|listen", { event: "window://close-requested", target: { kind: "Any" }, handler }).then(
      () => done(null),
      (error) => done(String(error)),
    );
  }, ms);
  assert.equal(failed, null, "the busy listener was taken");
}

/**
 * Makes the page's thread busy for `ms` each time the closing notice goes, that is, right after the
 * page was given back to the person, as a page lagging on a loaded machine would be.
 */
async function keepPageBusyOnGivingBack(browser, ms) {
  await browser.execute((busy) => {
    new MutationObserver((changes) => {
      const gone = changes.some((change) => [...change.removedNodes].some((node) => node.dataset?.testid === "closing-notice"));
      const end = Date.now() + busy;
      while (gone && Date.now() < end);
    }).observe(document.body, { childList: true });
  }, ms);
}

/** Makes the page's thread busy for `ms` on each key the person presses: it takes keys slowly, yet
 * answers between any two of them, as a page on a loaded machine does. */
async function slowKeysOnPage(browser, ms) {
  await browser.execute((busy) => {
    window.addEventListener(
      "keydown",
      (event) => {
        const end = Date.now() + busy;
        while (event.isTrusted && Date.now() < end);
      },
      true,
    );
  }, ms);
}

/** The ids of the web view's page processes of the program of `profile`. */
function pageProcesses(profile) {
  return processesWith(`XDG_RUNTIME_DIR=${profile.runtime}`).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
}

const notAnswering = (profile) => askedQuestions(profile).some((question) => question.labels.includes("Close anyway"));

/** The cursor at the end of the open file, for keys typed through the window. */
async function cursorAtEnd(browser) {
  await (await browser.$(".cm-content")).click();
  await browser.keys(["Control", "End"]);
  await browser.keys(["Control"]);
}

describe("closing the window", () => {
  const apps = [];
  after(async () => {
    for (const app of apps) await closeApp(app);
    for (const folder of folders) rmSync(folder, { recursive: true, force: true });
  });

  test("the driver's close saves the unsaved edit first", async () => {
    const { app, folder } = await openWithEdit(article("Before."), "Typed before closing.");
    apps.push(app);
    // WebDriver's Close Window, sent as it stands (the client would go on to look for another window).
    const { browser } = app;
    await fetch(`http://127.0.0.1:${browser.options.port}/session/${browser.sessionId}/window`, { method: "DELETE" });
    await waitForEnd(app.profile);
    assert.match(readFileSync(join(folder, "main.tex"), "utf8"), /Typed before closing\./);
  });

  test("a window manager's close request saves it too, with a compilation running", async () => {
    // A document whose compilation never ends on its own.
    const { app, folder } = await openWithEdit(article("\\def\\forever{\\forever}\\forever"), "Typed while compiling.");
    apps.push(app);
    const { browser } = app;
    await (await browser.$("//header//button[contains(., 'Compile')]")).click();
    await waitFor(async () => (await textOf(browser, "header")).includes("Compiling"), { what: "the compilation to start" });
    await typeAtEnd(browser, "And more.");
    await windowManagerClose();
    await waitForEnd(app.profile);
    assert.match(readFileSync(join(folder, "main.tex"), "utf8"), /Typed while compiling\.\s+And more\./);
  });

  test("a failed save keeps the window, says why, and asks before closing without saving", async () => {
    const { app, main } = await openWithUnsavableEdit(article("Kept."), "Not writable here.");
    apps.push(app);
    const { browser, profile } = app;

    answerDialogs(profile, false); // "Cancel"
    await windowManagerClose();
    const bar = '//*[@role="alert"][contains(., "main.tex")]';
    await (await browser.$(bar)).waitForDisplayed({ timeout: 20000 });
    await waitFor(async () => readFileSync(profile.answers, "utf8") === "", { what: "the question to be answered" });
    await sleep(1000);
    assert.ok(!programEnded(profile), "the window stays open");
    assert.ok((await browser.$('[data-testid="unsaved-mark"]')).isExisting(), "the edit is still there, unsaved");
    await screenshot(browser, "close-failed-save");

    answerDialogs(profile, true); // "Close without saving"
    await windowManagerClose();
    await waitForEnd(profile);
    assert.ok(statSync(main).isDirectory());
  });

  test("Enter on the close-without-saving question keeps the window and the edit", async () => {
    const { app } = await openWithUnsavableEdit(article("Kept."), "Kept through Enter.");
    apps.push(app);
    const { browser, profile } = app;

    answerDialogs(profile, { key: "Return" });
    await windowManagerClose();
    try {
      await waitFor(async () => askedQuestions(profile).length === 1, { timeout: 20000, what: "the question" });
      await sleep(2000);
      assert.ok(!programEnded(profile), "Enter does not close the window");
      assert.ok(await (await browser.$('[data-testid="unsaved-mark"]')).isExisting(), "the edit is still there, unsaved");
      const [question] = askedQuestions(profile);
      assert.deepEqual(question.labels, ["Close without saving", "Cancel"]);
      assert.equal(question.default, "Cancel");
      // The window takes input again.
      await typeAtEnd(browser, "Typed after staying.");
      assert.match(await editorText(browser), /Kept through Enter\.\s*Typed after staying\./);
    } finally {
      // Ended either way, so that no later close request finds this window. The question asked
      // again shows that Enter answered the first (an open one would turn this request down).
      answerDialogs(profile, "Close without saving");
      if (!programEnded(profile)) await windowManagerClose();
      await waitForEnd(profile, "the second question to close the window");
    }
    assert.equal(askedQuestions(profile).length, 2);
  });

  test("a save refused because another program changed the file: the question gives the reason", async () => {
    const { app, folder } = await openWithEdit(article("Mine."), "Typed here.");
    apps.push(app);
    const { profile } = app;
    const theirs = article("Changed by another program.");
    writeFileSync(join(folder, "main.tex"), theirs);

    answerDialogs(profile, "Cancel");
    await windowManagerClose();
    try {
      await waitFor(async () => askedQuestions(profile).length === 1, { timeout: 20000, what: "the question" });
      assert.equal(
        askedQuestions(profile)[0].message,
        "Could not save main.tex: 'main.tex' was changed on disk since you opened it.\n\n" +
          "Close without saving? The changes will be lost.",
      );
      await sleep(1000);
      assert.ok(!programEnded(profile), "the window stays open");
    } finally {
      // Ended either way, so that no later close request finds this window.
      answerDialogs(profile, "Close without saving");
      await windowManagerClose();
      await waitForEnd(profile);
    }
    assert.equal(readFileSync(join(folder, "main.tex"), "utf8"), theirs);
  });

  test("Enter on the shell's own question waits for the page, which then saves the edit", async () => {
    const { app, folder } = await openWithEdit(article("Busy."), "Saved once the page is back.");
    apps.push(app);
    const { browser, profile } = app;
    // The page's thread is busy for longer than the shell waits before asking.
    await keepPageBusyOnClose(browser, 20000);
    answerDialogs(profile, { key: "Return" });
    await windowManagerClose();
    await waitForEnd(profile, "the page to answer once it is back");
    assert.match(readFileSync(join(folder, "main.tex"), "utf8"), /Saved once the page is back\./);
    const question = askedQuestions(profile).find((q) => q.labels.includes("Close anyway"));
    assert.equal(question?.default, "Wait");
  });

  test("a page that never answers: the shell asks, natively, whether to close anyway", async () => {
    const { app } = await openWithEdit(article("Busy."), "Typed, then the page hangs.");
    apps.push(app);
    const { browser, profile } = app;
    // The page's thread is kept busy for a minute: it can answer nothing.
    await keepPageBusyOnClose(browser, 60000);
    answerDialogs(profile, "Close anyway");
    await windowManagerClose();
    const started = Date.now();
    await sleep(5000);
    assert.ok(!programEnded(profile), "not closed while the page may still answer");
    await waitForEnd(profile, "the question to close the window");
    const seconds = (Date.now() - started) / 1000;
    console.log(`a silent page's window closed after ${seconds.toFixed(1)} s, once the question was answered`);
    assert.ok(seconds >= 9, `closed after ${seconds} s`);
  });

  test("keys typed just before a close request reach the file and keys after it do not, with every core busy", async () => {
    // At once, and at a person's pace (a key every 30 ms) 0, 100 and 300 ms before the request.
    const rounds = [
      { before: "pausetwohundredms closeatonce", gap: 0, wait: 0 },
      { before: "paced closezero", gap: 30, wait: 0 },
      { before: "paced closeonehundred", gap: 30, wait: 100 },
      { before: "paced closethreehundred", gap: 30, wait: 300 },
    ];
    for (const { before, gap, wait } of rounds) {
      const text = article("Quick.");
      const folder = projectFolder(text);
      const app = await startApp();
      apps.push(app);
      await openFolder(app, folder);
      const { browser, profile } = app;
      await (await browser.$(".cm-content")).click();
      await browser.keys(["Control", "End"]);
      await browser.keys(["Control"]);
      const x = startXInput();
      const stopBusy = keepCoresBusy();
      try {
        await x.close({ before, after: "toolate", gap, wait });
        await waitFor(() => programEnded(profile), { timeout: 90000, what: "the program to end" });
      } finally {
        stopBusy();
        x.stop();
      }
      assert.equal(readFileSync(join(folder, "main.tex"), "utf8"), `${text}${before}`, `keys ${gap} ms apart, ${wait} ms before`);
    }
  });

  test("a close request waits for a page that takes the keys before it slowly, however long, and asks nothing", async () => {
    const { app, folder } = await openWithEdit(article("Slow."), "edit");
    apps.push(app);
    const { browser, profile } = app;
    await cursorAtEnd(browser);
    // 30 keys at 400 ms each: longer than the shell waits for a page that does not answer at all.
    await slowKeysOnPage(browser, 400);
    const before = " slowpagetakeseverykeytypedbefo";
    const x = startXInput();
    try {
      await x.close({ before, after: "toolate" });
      await waitFor(() => programEnded(profile), { timeout: 90000, what: "the program to end" });
    } finally {
      x.stop();
    }
    assert.match(readFileSync(join(folder, "main.tex"), "utf8"), new RegExp(`edit${before}\n?$`));
    assert.ok(!notAnswering(profile), "nothing asked about a page that answers");
  });

  test("a stalled page: the close request asks whether to close anyway, keeps the window, and the keys before it wait", async () => {
    const { app, folder } = await openWithEdit(article("Stalled."), "edit");
    apps.push(app);
    const { browser, profile } = app;
    await cursorAtEnd(browser);
    const pages = pageProcesses(profile);
    assert.ok(pages.length > 0, "the page's process is found");
    const before = " typedwhilethepagestood";
    const x = startXInput();
    answerDialogs(profile, "Wait");
    for (const pid of pages) process.kill(pid, "SIGSTOP");
    try {
      await x.close({ before, after: "toolate" });
      await waitFor(() => notAnswering(profile), { timeout: 30000, what: "the question about a page that does not answer" });
      assert.ok(!programEnded(profile), "the window stays while the person waits");
    } finally {
      for (const pid of pages) process.kill(pid, "SIGCONT");
      x.stop();
    }
    await waitForEnd(profile, "the page to save once it runs again");
    assert.match(readFileSync(join(folder, "main.tex"), "utf8"), new RegExp(`edit${before}\n?$`));
  });

  test("two close requests at once on an edit that cannot be saved leave the keyboard working", async () => {
    const { app } = await openWithUnsavableEdit(article("Kept."), "edit");
    apps.push(app);
    const { browser, profile } = app;
    await cursorAtEnd(browser);
    // One answer for each request that asks.
    answerDialogs(profile, "Cancel", "Cancel");
    const x = startXInput();
    try {
      await x.close();
      await x.close();
      await waitFor(async () => askedQuestions(profile).length >= 1, { timeout: 30000, what: "the question" });
      await (await browser.$('//*[@role="alert"][contains(., "main.tex")]')).waitForDisplayed({ timeout: 20000 });
      await x.type(" typedafter");
      await waitFor(async () => (await editorLines(browser)).endsWith("edit typedafter"), { what: "the letters in the editor" });
    } finally {
      x.stop();
    }
    assert.ok(!programEnded(profile), "the window stays");
    // The answer that no second question took is not for the next.
    writeFileSync(profile.answers, "");
    answerDialogs(profile, "Close without saving");
    await windowManagerClose();
    await waitForEnd(profile);
  });

  test("text typed at once after a close question is answered with Escape or Enter goes where the cursor was", async () => {
    const { app } = await openWithUnsavableEdit(article("Kept."), "edit");
    apps.push(app);
    const { browser, profile } = app;
    const typed = ["one", "two"];
    await keepPageBusyOnGivingBack(browser, 500);
    const x = startXInput();
    const stopBusy = keepCoresBusy();
    try {
      for (const [round, word] of typed.entries()) {
        await x.close();
        await waitFor(async () => (await x.windows()) === 2, { timeout: 90000, what: "the question" });
        await x.press(round % 2 ? "Return" : "Escape");
        await waitFor(async () => (await x.windows()) === 1, { timeout: 90000, interval: 10, what: "the question to go" });
        await x.type(` ${word}`);
        await waitFor(async () => (await editorLines(browser)).includes(word), { timeout: 90000, what: `${word} in the editor` });
      }
    } finally {
      stopBusy();
      x.stop();
    }
    assert.equal(await editorLines(browser), `${article("Kept.")}\nedit one two`);
    answerDialogs(profile, "Close without saving");
    await windowManagerClose();
    await waitForEnd(profile);
  });

  test("with nothing to keep, the window closes at once", async () => {
    const app = await startApp();
    apps.push(app);
    await windowManagerClose();
    const started = Date.now();
    await waitForEnd(app.profile);
    console.log(`a window with nothing unsaved closed after ${((Date.now() - started) / 1000).toFixed(1)} s`);
  });
});
