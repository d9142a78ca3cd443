// Sync between two devices on the real program: two profiles stand for two devices, signed in to
// the identity provider's stand-in and sharing one compile-and-storage stand-in. Device A
// uploads a project; device B opens it from Home's cloud list, edits and syncs; A opens the
// project and receives the change. Then both change it: B keeps its own version once, and takes
// the cloud's (over unsaved edits, after the native confirmation) the other time.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  answerDialogs,
  clickButton,
  closeApp,
  createProfile,
  editorText,
  invoke,
  openFileName,
  openFolder,
  screenshot,
  startApp,
  waitFor,
} from "../lib/app.mjs";
import { setServerAddress, signInWithPassword, startProviders, startSessionBus } from "../lib/accounts.mjs";
import { syncButton, syncStatus, waitForSyncStatus as waitForStatus } from "../lib/cloud.mjs";

const projectName = "Shared notes";
const user = { email: "nadia@example.test", username: "nadia", password: "correct horse 9" };
const slow = { timeout: 60000 };

/** Appends a line at the end of the open file; with `save`, saves it with Control+S. The driver
 * may lose the second of two equal keys in a row, so the texts typed have no doubled letter. */
async function appendLine(browser, text, { save = true } = {}) {
  const editor = await browser.$(".cm-content");
  await editor.click();
  await browser.keys(["Control", "End"]);
  await browser.keys(["Control"]);
  await browser.keys(["Enter"]);
  await browser.keys(text);
  if (!save) return;
  await browser.keys(["Control", "s"]);
  await browser.keys(["Control"]);
  await waitFor(async () => !(await (await browser.$('[data-testid="unsaved-mark"]')).isExisting()), { what: "the save" });
}

async function goHome(browser) {
  await (await browser.$('button[aria-label="Home"]')).click();
  await (await browser.$("//h1[normalize-space(.)='Vellora']")).waitForExist({ timeout: 20000 });
}

/** Reopens the project from Home's recent list. */
async function reopen(browser) {
  await goHome(browser);
  const row = await browser.$(`//section[@aria-labelledby="recent-heading"]//button[contains(., ${JSON.stringify(projectName)})]`);
  await row.waitForClickable({ timeout: 20000 });
  await row.click();
  await waitFor(async () => (await openFileName(browser)) === "main.tex", { what: "the project to open" });
}

/** The folder of the project open on a device, as its recent list has it. */
async function openProjectFolder(browser) {
  const recent = await invoke(browser, "list_recent_projects");
  assert.ok(recent.ok, recent.reason);
  return recent.value[0].path;
}

describe("sync between two devices", () => {
  let providers;
  let bus;
  let workspace;
  let folderA;
  let folderB;
  let deviceA;
  let deviceB;
  let uploads = 0;

  // Uploads the server has seen (refused ones count too).
  const uploadCount = async () => (await providers.storageRequests()).filter((r) => r.method === "PUT").length;

  /** Waits until the server has seen one more upload than before. */
  async function nextUpload() {
    await waitFor(async () => (await uploadCount()) > uploads, { ...slow, what: "an upload to reach the server" });
    uploads = await uploadCount();
  }

  /** Waits for the conflict banner on a device, after its upload was refused. */
  async function conflictBanner(browser) {
    await (await browser.$("//div[@role='alert'][contains(., 'changed on another device')]")).waitForDisplayed(slow);
    assert.equal(await syncStatus(browser), "conflict");
    uploads = await uploadCount();
  }

  const mainOf = (folder) => readFileSync(join(folder, "main.tex"), "utf8");

  before(async () => {
    providers = await startProviders();
    bus = startSessionBus({ keyring: false });
    await providers.addUser(user);
    workspace = mkdtempSync(join(tmpdir(), "vellora-sync-"));
    folderA = join(workspace, projectName);
    mkdirSync(folderA);
    writeFileSync(
      join(folderA, "main.tex"),
      "\\documentclass{article}\n\\begin{document}\nWritten on device A.\n\\end{document}\n",
    );
    const env = { ...providers.env, ...bus.env };
    deviceA = await startApp({ profile: createProfile(), env });
    deviceB = await startApp({ profile: createProfile(), env });
    for (const device of [deviceA, deviceB]) {
      await signInWithPassword(device.browser, user.email, user.password);
      await setServerAddress(device.browser, providers.serverUrl);
    }
  });

  after(async () => {
    await closeApp(deviceA);
    await closeApp(deviceB);
    providers?.stop();
    bus?.stop();
    if (workspace) rmSync(workspace, { recursive: true, force: true });
  });

  test("device A uploads a project", async () => {
    const { browser } = deviceA;
    await openFolder(deviceA, folderA);
    await (await browser.$(`${syncButton}[aria-label="Sync"]`)).click();
    await waitForStatus(browser, "synced", "the first upload");
    await nextUpload();
    assert.equal(await (await browser.$(syncButton)).getAttribute("aria-label"), "Sync now");
    assert.ok(existsSync(join(folderA, ".vellora-cloud.json")), "the project is linked");
    await screenshot(browser, "sync-device-a-uploaded");
  });

  test("device B opens it from Home, edits it and the edit is uploaded", async () => {
    const { browser } = deviceB;
    // Home listed the cloud projects before A's upload.
    await (await browser.$('button[aria-label="Refresh cloud projects"]')).click();
    const item = await browser.$(`//section[@aria-labelledby="cloud-heading"]//button[contains(., ${JSON.stringify(projectName)})]`);
    await item.waitForDisplayed(slow);
    assert.match(await item.getProperty("textContent"), /1 file · \d+ B/);
    await screenshot(browser, "sync-home-cloud-projects");
    await item.click();
    await waitFor(async () => (await editorText(browser)).includes("Written on device A."), { ...slow, what: "the download" });
    folderB = await openProjectFolder(browser);
    assert.notEqual(folderB, folderA);
    await waitForStatus(browser, "synced", "B's comparison with the cloud");

    await appendLine(browser, "Typed on device B.");
    await nextUpload(); // the automatic upload, 4 s after the save
    await waitForStatus(browser, "synced", "B's upload");
  });

  test("device A opens the project and receives the change", async () => {
    const { browser } = deviceA;
    await reopen(browser);
    await waitFor(async () => (await editorText(browser)).includes("Typed on device B."), { ...slow, what: "the change from B" });
    await waitForStatus(browser, "synced", "A's download");
    assert.match(mainOf(folderA), /Typed on device B\./);
    await screenshot(browser, "sync-device-a-received");
  });

  /** A saves and uploads `onA`, then B saves `onB` over the older version and is shown the conflict. */
  async function bothChange(onA, onB) {
    await appendLine(deviceA.browser, onA);
    await nextUpload();
    await waitForStatus(deviceA.browser, "synced", "A's upload");
    await appendLine(deviceB.browser, onB);
    await conflictBanner(deviceB.browser);
  }

  test("both changed it: B keeps its own version, and A then receives it", async () => {
    await bothChange("A1 from device A.", "B1 from device B.");
    const { browser, profile } = deviceB;
    await screenshot(browser, "sync-conflict-banner");

    // Cancel first: nothing happens; then OK.
    answerDialogs(profile, false);
    await clickButton(browser, "Keep this device's version");
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await syncStatus(browser), "conflict");
    assert.equal(await uploadCount(), uploads, "Cancel uploads nothing");
    answerDialogs(profile, true);
    await clickButton(browser, "Keep this device's version");
    await nextUpload();
    await waitForStatus(browser, "synced", "B's forced upload");

    await reopen(deviceA.browser);
    await waitFor(async () => (await editorText(deviceA.browser)).includes("B1 from device B."), { ...slow, what: "B's version on A" });
    assert.doesNotMatch(mainOf(folderA), /A1 from device A\./);
  });

  test("both changed it: B takes the cloud version over its unsaved edits", async () => {
    await bothChange("A2 from device A.", "B2 from device B.");
    const { browser, profile } = deviceB;
    await appendLine(browser, "B3 typed but not saved.", { save: false });
    answerDialogs(profile, true);
    await clickButton(browser, "Use the cloud version");
    await waitFor(async () => (await editorText(browser)).includes("A2 from device A."), { ...slow, what: "A's version on B" });
    await waitForStatus(browser, "synced", "B's download");
    const text = await editorText(browser);
    assert.doesNotMatch(text, /B2 from device B\.|B3 typed/);
    assert.equal(mainOf(folderB), mainOf(folderA));
    await screenshot(browser, "sync-device-b-took-cloud-version");
  });
});
