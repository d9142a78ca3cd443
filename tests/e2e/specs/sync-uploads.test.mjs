// What an upload carries and what it leaves to the next one, on two devices of the real program
// sharing the stand-in server: dot-files go up with the project and stay in the cloud copy; a save
// made while an upload is on its way is a change here, so a newer cloud copy later brings the
// conflict banner instead of a download over it; an upload that the server stored but whose
// answer was lost is no conflict, at the next opening or the next upload, nor is it when a save
// followed it: the cloud copy is then this device's own last upload, and the later save goes up
// as an ordinary upload, which the other device receives.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { closeApp, createProfile, editorText, invoke, openFileName, openFolder, screenshot, startApp, waitFor } from "../lib/app.mjs";
import { setServerAddress, signInWithPassword, startProviders, startSessionBus } from "../lib/accounts.mjs";
import { clickCloudProject, syncButton, syncStatus, waitForSyncStatus as waitForStatus } from "../lib/cloud.mjs";

const projectName = "Field notes";
const user = { email: "samir@example.test", username: "samir", password: "correct horse 7" };
const slow = { timeout: 60000 };
const conflictBanner = "//div[@role='alert'][contains(., 'changed on another device')]";
const dotFiles = { ".gitignore": "*.aux\n*.log\n", "sub/.latexmkrc": "$pdf_mode = 1;\n" };

/** Puts the cursor at the end of the open file. */
async function toEnd(browser) {
  await (await browser.$(".cm-content")).click();
  await browser.keys(["Control", "End"]);
  await browser.keys(["Control"]);
}

/** Types a new last line and saves with Control+S. The driver may lose the second of two equal
 * keys in a row, so the texts have no doubled letter. */
async function typeLineAndSave(browser, text) {
  await browser.keys(["Enter"]);
  await browser.keys(text);
  await browser.keys(["Control", "s"]);
  await browser.keys(["Control"]);
}

async function saved(browser) {
  await waitFor(async () => !(await (await browser.$('[data-testid="unsaved-mark"]')).isExisting()), { what: "the save" });
}

async function reopen(browser, name = projectName) {
  await (await browser.$('button[aria-label="Home"]')).click();
  const row = await browser.$(`//section[@aria-labelledby="recent-heading"]//button[contains(., ${JSON.stringify(name)})]`);
  await row.waitForClickable({ timeout: 20000 });
  await row.click();
  await waitFor(async () => (await openFileName(browser)) === "main.tex", { what: "the project to open" });
}

describe("uploads between two devices", () => {
  let providers;
  let bus;
  let workspace;
  let folderA;
  let folderB;
  let deviceA;
  let deviceB;

  const uploads = async () => (await providers.storageRequests()).filter((r) => r.method === "PUT");
  /** The paths of the files an upload carried. */
  const uploadedPaths = (request) => JSON.parse(request.body).files.map((f) => f.path);

  /** Waits until the server has seen more than `count` uploads; answers the newest. */
  async function uploadAfter(count, what) {
    let latest;
    await waitFor(
      async () => {
        const seen = await uploads();
        latest = seen.length > count ? seen[seen.length - 1] : undefined;
        return latest !== undefined;
      },
      { ...slow, what },
    );
    return latest;
  }

  /** A saves a new line and uploads it with the sync button; the server keeps it and says nothing. */
  async function uploadOnAWithTheAnswerLost(text) {
    const { browser } = deviceA;
    await providers.scriptStorage({ method: "PUT", action: "drop_reply" });
    const count = (await uploads()).length;
    await toEnd(browser);
    await typeLineAndSave(browser, text);
    await saved(browser);
    await (await browser.$(`${syncButton}[aria-label="Sync now"]`)).click();
    await uploadAfter(count, "the upload whose answer is lost");
    await waitForStatus(browser, "error", "the upload without an answer");
  }

  /** A makes the project `name` and uploads it for the first time. Answers its folder. */
  async function newProjectOnA(name) {
    const { browser } = deviceA;
    const folder = join(workspace, name);
    mkdirSync(folder);
    writeFileSync(join(folder, "main.tex"), "\\documentclass{article}\n\\begin{document}\nFirst.\n\\end{document}\n");
    await (await browser.$('button[aria-label="Home"]')).click();
    await openFolder(deviceA, folder);
    await (await browser.$(`${syncButton}[aria-label="Sync"]`)).click();
    await waitForStatus(browser, "synced", "the first upload");
    return folder;
  }

  before(async () => {
    providers = await startProviders();
    bus = startSessionBus({ keyring: false });
    await providers.addUser(user);
    workspace = mkdtempSync(join(tmpdir(), "vellora-sync-uploads-"));
    folderA = join(workspace, projectName);
    mkdirSync(join(folderA, "sub"), { recursive: true });
    writeFileSync(join(folderA, "main.tex"), "\\documentclass{article}\n\\begin{document}\nStarted on device A.\n\\end{document}\n");
    for (const [path, text] of Object.entries(dotFiles)) writeFileSync(join(folderA, path), text);
    const env = { ...providers.env, ...bus.env };
    deviceA = await startApp({ profile: createProfile(), env });
    deviceB = await startApp({ profile: createProfile(), env });
    for (const device of [deviceA, deviceB]) {
      await signInWithPassword(device.browser, user.email, user.password);
      await setServerAddress(device.browser, providers.serverUrl);
    }
  });

  after(async () => {
    await providers?.releaseStorage().catch(() => {});
    await closeApp(deviceA);
    await closeApp(deviceB);
    providers?.stop();
    bus?.stop();
    if (workspace) rmSync(workspace, { recursive: true, force: true });
  });

  test("dot-files go up with the project, come down on the other device and stay in its uploads", async () => {
    // Everything is done first and checked at the end, so that the next test finds both devices
    // in the same state whatever is found here.
    await openFolder(deviceA, folderA);
    await (await deviceA.browser.$(`${syncButton}[aria-label="Sync"]`)).click();
    await waitForStatus(deviceA.browser, "synced", "A's first upload");
    const first = await uploadAfter(0, "A's upload");

    const { browser } = deviceB;
    await (await browser.$('button[aria-label="Refresh cloud projects"]')).click();
    const item = await browser.$(`//section[@aria-labelledby="cloud-heading"]//button[contains(., ${JSON.stringify(projectName)})]`);
    await item.waitForDisplayed(slow);
    await item.click();
    await waitFor(async () => (await editorText(browser)).includes("Started on device A."), { ...slow, what: "the download" });
    const recent = await invoke(browser, "list_recent_projects");
    folderB = recent.value[0].path;
    await waitForStatus(browser, "synced", "B's comparison with the cloud");
    const downloaded = Object.keys(dotFiles).filter((path) => existsSync(join(folderB, path)));

    // B's automatic upload after a save sends them back.
    const count = (await uploads()).length;
    await toEnd(browser);
    await typeLineAndSave(browser, "Typed on device B.");
    await saved(browser);
    const fromB = await uploadAfter(count, "B's automatic upload");
    await waitForStatus(browser, "synced", "B's upload");

    assert.deepEqual(uploadedPaths(first), [".gitignore", "main.tex", "sub/.latexmkrc"]);
    assert.deepEqual(downloaded, Object.keys(dotFiles));
    for (const [path, text] of Object.entries(dotFiles)) assert.equal(readFileSync(join(folderB, path), "utf8"), text, path);
    assert.deepEqual(uploadedPaths(fromB), [".gitignore", "main.tex", "sub/.latexmkrc"]);
  });

  test("a save while an upload is on its way is kept when the cloud copy changes later", async () => {
    const { browser } = deviceB;
    // B's next automatic upload is held by the server until released; the one after fails.
    await providers.scriptStorage({ method: "PUT", action: "hold" });
    let count = (await uploads()).length;
    await toEnd(browser);
    await typeLineAndSave(browser, "First save on B.");
    await saved(browser);
    await uploadAfter(count, "B's automatic upload, held");
    // The upload has read the files: this save lands a moment after it began.
    await typeLineAndSave(browser, "Saved while uploading.");
    await saved(browser);
    await providers.scriptStorage({ method: "PUT", status: 503, json: { error: "busy" } });
    await providers.releaseStorage();
    count = (await uploads()).length;
    await uploadAfter(count, "B's follow-up upload, refused");
    await waitForStatus(browser, "error", "B's refused upload");

    // A takes B's upload and changes the cloud copy.
    await reopen(deviceA.browser);
    await waitFor(async () => (await editorText(deviceA.browser)).includes("First save on B."), { ...slow, what: "B's upload on A" });
    count = (await uploads()).length;
    await toEnd(deviceA.browser);
    await typeLineAndSave(deviceA.browser, "Changed on A.");
    await saved(deviceA.browser);
    await uploadAfter(count, "A's upload");
    await waitForStatus(deviceA.browser, "synced", "A's upload");

    // B opens the project again: its save is a change here, so it is asked, not overwritten.
    await reopen(browser);
    await (await browser.$("//div[@role='alert'][contains(., 'changed on another device')]")).waitForDisplayed(slow);
    assert.equal(await syncStatus(browser), "conflict");
    assert.match(await editorText(browser), /Saved while uploading\./);
    assert.match(readFileSync(join(folderB, "main.tex"), "utf8"), /Saved while uploading\./);
    await screenshot(browser, "sync-uploads-save-during-upload-kept");
  });

  test("an upload the server stored whose answer was lost leaves the project synced", async () => {
    const { browser } = deviceA;
    const name = "Lost answer";
    const folder = await newProjectOnA(name);
    const banner = () => browser.$(conflictBanner);

    // Opened again: the cloud copy is newer than the link, and the file changed here, but they
    // are the same files.
    await uploadOnAWithTheAnswerLost("Kept by the server.");
    await reopen(browser, name);
    await waitForStatus(browser, "synced", "the comparison at opening");
    const afterOpening = await banner();
    assert.equal(await afterOpening.isExisting(), false);

    // The next upload finds the same.
    await uploadOnAWithTheAnswerLost("Kept by the server again.");
    await (await browser.$(`${syncButton}[aria-label="Sync now"]`)).click();
    await waitForStatus(browser, "synced", "the next upload");
    assert.equal(await (await banner()).isExisting(), false);
    assert.match(readFileSync(join(folder, "main.tex"), "utf8"), /Kept by the server again\./);
    await screenshot(browser, "sync-uploads-lost-answer-synced");
  });

  test("a save after an upload whose answer was lost goes up as an ordinary upload, by the next upload or at the next opening", async () => {
    const { browser } = deviceA;
    const name = "Saved after a lost answer";
    const folder = await newProjectOnA(name);
    const banner = () => browser.$(conflictBanner);
    const mainOf = (upload) =>
      Buffer.from(JSON.parse(upload.body).files.find((f) => f.path === "main.tex").content, "base64").toString("utf8");

    // The automatic upload 4 s after a save that followed a lost answer.
    await uploadOnAWithTheAnswerLost("Stored without an answer.");
    let count = (await uploads()).length;
    await toEnd(browser);
    await typeLineAndSave(browser, "Saved after the lost answer.");
    await saved(browser);
    await uploadAfter(count, "the automatic upload after the save");
    await waitForStatus(browser, "synced", "the upload after the lost answer");
    assert.equal(await (await banner()).isExisting(), false);
    let last = (await uploads()).at(-1);
    assert.notEqual(JSON.parse(last.body).base_updated_at, null, "an ordinary upload, not a forced one");
    assert.match(mainOf(last), /Saved after the lost answer\./);

    // The next opening, when the upload after the save failed as well.
    await uploadOnAWithTheAnswerLost("Stored without an answer again.");
    await providers.scriptStorage({ method: "PUT", status: 503, json: { error: "busy" } });
    count = (await uploads()).length;
    await toEnd(browser);
    await typeLineAndSave(browser, "Saved while the server was busy.");
    await saved(browser);
    await uploadAfter(count, "the automatic upload the server refuses");
    await waitForStatus(browser, "error", "the refused upload");
    count = (await uploads()).length;
    await reopen(browser, name);
    // The upload left from before is sent once the comparison found the changes here only.
    await uploadAfter(count, "the upload resumed at the opening");
    await waitForStatus(browser, "synced", "the opening");
    assert.equal(await (await banner()).isExisting(), false);
    last = (await uploads()).at(-1);
    assert.notEqual(JSON.parse(last.body).base_updated_at, null);
    assert.match(mainOf(last), /Saved while the server was busy\./);
    await screenshot(browser, "sync-uploads-saved-after-lost-answer");

    // The other device receives every line.
    await (await deviceB.browser.$('button[aria-label="Home"]')).click();
    await clickCloudProject(deviceB.browser, name);
    await waitFor(async () => (await editorText(deviceB.browser)).includes("Saved while the server was busy."), {
      ...slow,
      what: "the project on B",
    });
    const onB = await editorText(deviceB.browser);
    for (const line of ["Stored without an answer.", "Saved after the lost answer.", "Stored without an answer again."])
      assert.ok(onB.includes(line), line);
    assert.equal(readFileSync(join(folder, "main.tex"), "utf8").includes("Saved while the server was busy."), true);
  });
});
