// Opening a cloud project again from Home's cloud list, on the real program as two devices signed
// in to the identity provider's stand-in and sharing one compile-and-storage stand-in. Device B
// opens A's project from its cloud list and saves an edit whose upload the server refuses; opening
// the project again from the list keeps the edit and sends it; with automatic sync off it keeps the
// edit and leaves it unsynced. When A has changed the cloud copy
// while B holds another such edit, opening it again on B shows the conflict instead of taking
// A's version.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  closeApp,
  createProfile,
  editorText,
  invoke,
  openFileName,
  openFolder,
  screenshot,
  sleep,
  startApp,
  waitFor,
} from "../lib/app.mjs";
import { appendAndSave, setAutoSync, syncButton, syncStatus, waitForSyncStatus as waitForStatus } from "../lib/cloud.mjs";
import { setServerAddress, signInWithPassword, startProviders, startSessionBus } from "../lib/accounts.mjs";

const projectName = "Field notes";
const user = { email: "lina@example.test", username: "lina", password: "open twice 4" };
const slow = { timeout: 60000 };

/** Opens the project from Home's cloud list (going Home first when a project is open) and waits
 * for its main file. */
async function openFromCloudList(browser) {
  const home = await browser.$('button[aria-label="Home"]');
  if (await home.isExisting()) await home.click();
  await (await browser.$("//h1[normalize-space(.)='Vellora']")).waitForExist({ timeout: 20000 });
  await (await browser.$('button[aria-label="Refresh cloud projects"]')).click();
  const item = await browser.$(`//section[@aria-labelledby="cloud-heading"]//button[contains(., ${JSON.stringify(projectName)})]`);
  await item.waitForClickable(slow);
  await item.click();
  await waitFor(async () => (await openFileName(browser)) === "main.tex", { ...slow, what: "the project to open" });
}

describe("opening a cloud project again", () => {
  let providers;
  let bus;
  let workspace;
  let folderA;
  let folderB;
  let deviceA;
  let deviceB;

  const uploadCount = async () => (await providers.storageRequests()).filter((r) => r.method === "PUT").length;
  const mainOf = (folder) => readFileSync(join(folder, "main.tex"), "utf8");

  before(async () => {
    providers = await startProviders();
    bus = startSessionBus({ keyring: false });
    await providers.addUser(user);
    workspace = mkdtempSync(join(tmpdir(), "vellora-reopen-"));
    folderA = join(workspace, projectName);
    mkdirSync(folderA);
    writeFileSync(join(folderA, "main.tex"), "\\documentclass{article}\n\\begin{document}\nFrom device A.\n\\end{document}\n");
    const env = { ...providers.env, ...bus.env };
    deviceA = await startApp({ profile: createProfile(), env });
    deviceB = await startApp({ profile: createProfile(), env });
    for (const device of [deviceA, deviceB]) {
      await signInWithPassword(device.browser, user.email, user.password);
      await setServerAddress(device.browser, providers.serverUrl);
    }
    await openFolder(deviceA, folderA);
    await (await deviceA.browser.$(`${syncButton}[aria-label="Sync"]`)).click();
    await waitForStatus(deviceA.browser, "synced", "A's first upload");
  });

  after(async () => {
    await closeApp(deviceA);
    await closeApp(deviceB);
    providers?.stop();
    bus?.stop();
    if (workspace) rmSync(workspace, { recursive: true, force: true });
  });

  /** Saves a line on B while the server refuses uploads, and waits for the automatic upload to fail. */
  async function saveWhileServerBusy(text) {
    const before = await uploadCount();
    await providers.scriptStorage({ method: "PUT", status: 503, json: { error: "busy" } });
    await appendAndSave(deviceB.browser, text);
    await waitForStatus(deviceB.browser, "error", "B's automatic upload to fail");
    assert.equal(await uploadCount(), before + 1);
  }

  test("an edit whose upload failed survives opening the project again from the cloud list", async () => {
    const { browser } = deviceB;
    await openFromCloudList(browser);
    await waitForStatus(browser, "synced", "B's first download");
    const recent = await invoke(browser, "list_recent_projects");
    assert.ok(recent.ok, recent.reason);
    folderB = recent.value[0].path;

    // A save in the download's first second counts as part of it; this one comes later.
    await sleep(1500);
    await saveWhileServerBusy("Saved on B while the server was busy.");

    // Opening it again keeps the edit, and the upload left over is sent once the server answers.
    const before = await uploadCount();
    await openFromCloudList(browser);
    await waitForStatus(browser, "synced", "B's left upload");
    assert.match(await editorText(browser), /Saved on B while the server was busy\./);
    assert.match(mainOf(folderB), /Saved on B while the server was busy\./);
    const uploads = (await providers.storageRequests()).filter((r) => r.method === "PUT");
    assert.equal(uploads.length, before + 1);
    const sent = JSON.parse(uploads.at(-1).body).files.find((f) => f.path === "main.tex");
    assert.match(Buffer.from(sent.content, "base64").toString("utf8"), /Saved on B while the server was busy\./);
    await screenshot(browser, "cloud-reopen-kept-edit");
  });

  test("with automatic sync off, a saved edit survives opening the project again and is not called synced", async () => {
    const { browser } = deviceB;
    await setAutoSync(deviceB.browser, false);
    await sleep(1500);
    const before = await uploadCount();
    await appendAndSave(browser, "Saved on B with no automatic upload.");
    await openFromCloudList(browser);
    await waitForStatus(browser, "idle", "B's comparison with the cloud");
    assert.match(await editorText(browser), /Saved on B with no automatic upload\./);
    assert.match(mainOf(folderB), /Saved on B with no automatic upload\./);
    assert.equal(await uploadCount(), before, "nothing is uploaded without automatic sync");
    await setAutoSync(deviceB.browser, true);
  });

  test("after the other device changed the cloud copy, opening it again asks instead of taking it", async () => {
    await sleep(1500);
    await saveWhileServerBusy("Saved on B again while the server was busy.");

    // A takes B's first edit, then changes the cloud copy.
    const { browser: browserA } = deviceA;
    await (await browserA.$('button[aria-label="Home"]')).click();
    const row = await browserA.$(`//section[@aria-labelledby="recent-heading"]//button[contains(., ${JSON.stringify(projectName)})]`);
    await row.waitForClickable(slow);
    await row.click();
    await waitFor(async () => (await editorText(browserA)).includes("Saved on B while the server was busy."), { ...slow, what: "B's edit on A" });
    await waitForStatus(browserA, "synced", "A's download");
    const before = await uploadCount();
    await appendAndSave(browserA, "Added on A meanwhile.");
    await waitFor(async () => (await uploadCount()) > before, { ...slow, what: "A's automatic upload" });
    await waitForStatus(browserA, "synced", "A's upload");

    const { browser } = deviceB;
    await openFromCloudList(browser);
    await (await browser.$("//div[@role='alert'][contains(., 'changed on another device')]")).waitForDisplayed(slow);
    assert.equal(await syncStatus(browser), "conflict");
    const text = await editorText(browser);
    assert.match(text, /Saved on B again while the server was busy\./);
    assert.doesNotMatch(text, /Added on A meanwhile\./);
    assert.match(mainOf(folderB), /Saved on B again while the server was busy\./);
    await screenshot(browser, "cloud-reopen-conflict");
  });
});
