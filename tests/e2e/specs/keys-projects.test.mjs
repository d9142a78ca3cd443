// Keys typed just before and just after a click that opens another project or a dialog, with every
// core busy: real keys (XTEST, 30 ms apart) and a real pointer click at the element's place. The
// word typed before the click reaches the file being left, on disk; the letters typed at once
// after it reach what the click opens, once it shows: the next project's main file (from the
// Explorer's recent projects, Open folder, Home's recent projects, Home's cloud projects while the
// download takes seconds), the New project dialog's name field, or the file the New file dialog
// makes.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  answerDialogs,
  closeApp,
  createProfile,
  openFileName,
  openFolder,
  screenshot,
  sleep,
  startApp,
  waitFor,
} from "../lib/app.mjs";
import { setServerAddress, signInWithPassword, startProviders, startSessionBus } from "../lib/accounts.mjs";
import { keepCoresBusy } from "../lib/processes.mjs";
import { pagePlaces, startXInput } from "../lib/x_input.mjs";

const article = (body) => `\\documentclass{article}\n\\begin{document}\n${body}\n\\end{document}\n`;
const gap = 30;
const user = { email: "nour@example.test", username: "nour", password: "keys in order 7" };
const cloudId = "7c1e3a52-4b0e-4f7a-9d61-333333333333";
const cloudName = "Slow download";

describe("keys typed around a click that opens another project or a dialog", () => {
  let providers;
  let bus;
  let app;
  let x;
  let workspace;
  const folders = {};
  /** Places of the page in the window. */
  let places;

  before(async () => {
    workspace = mkdtempSync(join(tmpdir(), "vellora-keys-projects-"));
    for (const name of ["Alpha", "Beta", "Gamma", "Delta"]) {
      folders[name] = join(workspace, name);
      mkdirSync(folders[name]);
      writeFileSync(join(folders[name], "main.tex"), article(`${name} start.`));
    }
    providers = await startProviders();
    bus = startSessionBus({ keyring: false });
    await providers.addUser(user);
    app = await startApp({ profile: createProfile(), env: { ...providers.env, ...bus.env } });
    await signInWithPassword(app.browser, user.email, user.password);
    await setServerAddress(app.browser, providers.serverUrl);
    // Beta and Delta in the recent projects, Alpha open. Each project opened by a click below is
    // opened there for the first time since, so its cursor is at its start.
    for (const name of ["Delta", "Beta", "Alpha"]) await openProject(folders[name]);
    x = startXInput();
    places = await pagePlaces(app.browser, x);
  });

  after(async () => {
    stopBusy();
    x?.stop();
    if (app) await closeApp(app);
    providers?.stop();
    bus?.stop();
    rmSync(workspace, { recursive: true, force: true });
  });

  /** Opens `folder` through Home's Open folder. */
  async function openProject(folder) {
    const home = await app.browser.$('button[aria-label="Home"]');
    if (await home.isExisting()) await home.click();
    await openFolder(app, folder);
  }

  const disk = (folder) => readFileSync(join(folder, "main.tex"), "utf8");
  const editorLine = (number) =>
    app.browser.execute((index) => document.querySelectorAll(".cm-content .cm-line")[index]?.textContent ?? null, number - 1);

  const placeOf = (selector) => places.placeOf(selector);

  /** Alpha open with the cursor at the end of its main file. */
  async function inAlphaAtEnd() {
    const { browser } = app;
    if ((await openFileName(browser)) !== "main.tex" || (await editorLine(3)) !== "Alpha start.") {
      await openProject(folders.Alpha);
    }
    await (await browser.$(".cm-content")).click();
    await x.keys("Control_L+End");
    await waitFor(() => browser.execute(() => document.activeElement?.matches(".cm-content")), { what: "the editor's focus" });
  }

  /** Every core busy until the test has seen what the click opened. */
  let stopBusy = () => {};

  /** Clicks at `place` with every core busy, `before` typed just before and `afterClick` at once after. */
  async function busyClick(place, before, afterClick, wait = 0) {
    stopBusy = keepCoresBusy();
    await x.click({ ...place, before, after: afterClick, gap, wait });
  }

  /** Waits until `folder`'s main file shows, its first line (as on disk now) after `letters`. */
  async function opensWith(folder, letters) {
    const { browser } = app;
    const firstLine = disk(folder).split("\n")[0];
    try {
      await waitFor(async () => (await openFileName(browser)) === "main.tex" && (await editorLine(3))?.endsWith(" start."), {
        timeout: 90000,
        what: `the main file of ${folder}`,
      });
      let shown = null;
      await waitFor(async () => (shown = await editorLine(1)) === `${letters}${firstLine}`, {
        timeout: 60000,
        what: `${letters} at the start of its main file`,
      }).catch((failure) => {
        throw new Error(`${failure.message}: its first line shows ${JSON.stringify(shown)}`);
      });
      assert.equal(await editorLine(3), `${folder.split("/").pop()} start.`, "the project that opened");
    } finally {
      stopBusy();
    }
  }

  test("a recent project in the Explorer", async () => {
    const { browser } = app;
    await (await browser.$('//button[@role="tab"][normalize-space()="Recent"]')).click();
    await inAlphaAtEnd();
    const alpha = disk(folders.Alpha);
    const place = await placeOf('//ul[@aria-label="Recent projects"]//button[contains(., "Beta")]');
    await busyClick(place, "explorerrecentword", "qxz");
    await opensWith(folders.Beta, "qxz");
    assert.equal(disk(folders.Alpha), `${alpha}explorerrecentword`);
    await screenshot(browser, "keys-projects-explorer-recent");
  });

  test("Open folder in the Explorer", async () => {
    await openProject(folders.Alpha);
    await inAlphaAtEnd();
    const alpha = disk(folders.Alpha);
    answerDialogs(app.profile, folders.Gamma);
    await busyClick(await placeOf('button[aria-label="Open folder"]'), "openfolderword", "jkv");
    await opensWith(folders.Gamma, "jkv");
    assert.equal(disk(folders.Alpha), `${alpha}openfolderword`);
  });

  test("the New project dialog from the Explorer", async () => {
    const { browser } = app;
    await openProject(folders.Alpha);
    await inAlphaAtEnd();
    const before = await editorLine(5);
    await busyClick(await placeOf('button[aria-label="New project"]'), "newprojectword", "dialogname");
    // The dialog proposes the template's name, the cursor after it.
    const expected = "my-articledialogname";
    try {
      let name = null;
      await waitFor(async () => (name = await browser.execute(() => document.getElementById("np-name")?.value ?? null)) === expected, {
        timeout: 60000,
        what: "the letters in the dialog's name field",
      }).catch(async (failure) => {
        throw new Error(`${failure.message}: it holds ${JSON.stringify(name)}, line 5 of the file ${JSON.stringify(await editorLine(5))}`);
      });
    } finally {
      stopBusy();
    }
    await screenshot(browser, "keys-projects-new-project");
    await browser.keys(["Escape"]);
    await waitFor(async () => !(await (await browser.$("#np-name")).isExisting()), { what: "the dialog to close" });
    assert.equal(await editorLine(5), `${before ?? ""}newprojectword`, "the word typed before the click, in the file");
  });

  test("Create in the New file dialog", async () => {
    const { browser } = app;
    await openProject(folders.Alpha);
    await (await browser.$('button[aria-label="New file"]')).click();
    const dialog = await browser.$('div[role="dialog"]');
    await dialog.waitForDisplayed({ timeout: 20000 });
    await (await dialog.$("input")).setValue("fresh.tex");
    await waitFor(async () => (await (await dialog.$('[data-testid="new-file-target"]')).isExisting()), {
      what: "the dialog to say where the file goes",
    });
    await busyClick(await placeOf('//div[@role="dialog"]//button[normalize-space()="Create"]'), "", "freshletters");
    try {
      let shown = null;
      await waitFor(async () => (await openFileName(browser)) === "fresh.tex" && (shown = await editorLine(1)) === "freshletters", {
        timeout: 60000,
        what: "the letters in the new file",
      }).catch(async (failure) => {
        throw new Error(`${failure.message}: its first line shows ${JSON.stringify(shown)}, the open file is ${await openFileName(browser)}`);
      });
    } finally {
      stopBusy();
    }
  });

  test("a recent project on Home", async () => {
    const { browser } = app;
    await (await browser.$('button[aria-label="Home"]')).click();
    const place = await placeOf('//section[@aria-labelledby="recent-heading"]//button[contains(., "Delta")]');
    await busyClick(place, "", "hwy");
    await opensWith(folders.Delta, "hwy");
  });

  test("a cloud project on Home whose download takes seconds", async () => {
    const { browser } = app;
    const files = [{ path: "main.tex", content: Buffer.from(article("Cloud start.")).toString("base64") }];
    await fetch(`${providers.serverUrl}/_control/project`, {
      method: "POST",
      body: JSON.stringify({ id: cloudId, name: cloudName, main_file: "main.tex", updated_at: Date.now(), files }),
    });
    await (await browser.$('button[aria-label="Home"]')).click();
    await (await browser.$('button[aria-label="Refresh cloud projects"]')).click();
    const item = `//section[@aria-labelledby="cloud-heading"]//button[contains(., ${JSON.stringify(cloudName)})]`;
    await (await browser.$(item)).waitForClickable({ timeout: 60000 });
    await providers.scriptStorage({ method: "GET", path: `/v1/projects/${cloudId}`, action: "hold" });
    await busyClick(await placeOf(item), "", "cloudletters");
    // Letters keep coming while the download is held.
    await x.type("more");
    await sleep(3000);
    await providers.releaseStorage();
    try {
      let shown = null;
      await waitFor(async () => (shown = await editorLine(1)) === "cloudlettersmore\\documentclass{article}", {
        timeout: 90000,
        what: "the letters at the start of the cloud project's main file",
      }).catch((failure) => {
        throw new Error(`${failure.message}: its first line shows ${JSON.stringify(shown)}`);
      });
      assert.equal(await editorLine(3), "Cloud start.");
    } finally {
      stopBusy();
    }
    await screenshot(browser, "keys-projects-cloud");
  });

  test("letters typed on Home while a project opens that none of their keys or clicks asked for are not kept for it", async () => {
    const { browser } = app;
    await (await browser.$('button[aria-label="Home"]')).click();
    await (await browser.$('button[aria-label="Refresh cloud projects"]')).click();
    const item = await browser.$(`//section[@aria-labelledby="cloud-heading"]//button[contains(., ${JSON.stringify(cloudName)})]`);
    await item.waitForClickable({ timeout: 60000 });
    const downloads = async () =>
      (await providers.storageRequests()).filter((request) => request.method === "GET" && request.path === `/v1/projects/${cloudId}`)
        .length;
    const before = await downloads();
    await providers.scriptStorage({ method: "GET", path: `/v1/projects/${cloudId}`, action: "hold" });
    // The driver opens it, as it opens the first project while the window starts under the
    // harness; Home has no text field for the letters typed while its download is held.
    await item.click();
    await waitFor(async () => (await downloads()) > before, { what: "the download to be held" });
    await browser.execute(() => {
      window.__keysHad = 0;
      window.addEventListener("keydown", () => window.__keysHad++, true);
    });
    const letters = "homeqjvz";
    await x.type(letters);
    // Each reaches the page as it comes (held, they would wait for the project).
    await waitFor(() => browser.execute((count) => window.__keysHad === count, letters.length), {
      timeout: 5000,
      what: "the letters to reach Home",
    }).catch(() => {});
    await providers.releaseStorage();
    await waitFor(async () => (await openFileName(browser)) === "main.tex" && (await editorLine(3)) === "Cloud start.", {
      timeout: 60000,
      what: "the cloud project's main file",
    });
    // A letter typed at the end now reaches the page after whatever the window still held.
    const shownText = () => browser.execute(() => document.querySelector(".cm-content").textContent);
    await waitFor(() => browser.execute(() => document.activeElement?.matches(".cm-content")), { what: "the editor's focus" });
    await x.keys("Control_L+End");
    await x.type("w");
    await waitFor(async () => (await shownText()).endsWith("w"), { what: "the letter typed at the end" });
    assert.ok(!(await shownText()).includes(letters.slice(1)), `no letter typed on Home in main.tex: ${await editorLine(1)}`);
  });
});
