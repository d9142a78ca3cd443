// A save made just after opening a linked project, while the comparison with the cloud is still
// on its way, on two devices of the real program sharing the stand-in server. Device A changes
// the cloud copy; device B opens the project, and the server holds its project list for a while
// (a slow network); meanwhile B saves a line. The newer cloud copy must not be written over that
// save: B is shown the conflict, its editor and its disk both hold the saved line, and its
// automatic upload does not carry the cloud copy up. Then the other way round: B types while the
// pull at opening downloads A's newer copy, and saves once it is on disk. That save must not
// write B's text, typed on the older version, over A's, nor may an upload take it to the cloud.
// Each of B's choices then does what it says, and the status is judged again after it: reloading
// the file from disk ends the conflict (disk, editor and cloud hold the same text), and keeping
// this device's version writes B's text on its disk as well as in the cloud.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  answerDialogs,
  askedQuestions,
  clickButton,
  editorText,
  invoke,
  openFileName,
  openFolder,
  screenshot,
  sleep,
  typeOnNewLine,
  waitFor,
  waitGone,
} from "../lib/app.mjs";
import {
  appendAndSave,
  clickCloudProject,
  recentRow,
  startTwoDevices,
  syncButton,
  syncStatus,
  waitForSyncStatus as waitForStatus,
} from "../lib/cloud.mjs";

const projectName = "Evening notes";
const user = { email: "yara@example.test", username: "yara", password: "slow list 5" };
const slow = { timeout: 60000 };
const conflictBanner = "//div[@role='alert'][contains(., 'changed on another device')]";
const diskBanner = '[data-testid="disk-change-banner"]';

describe("a save while an opened project is compared with the cloud", () => {
  let devices;
  let workspace;

  const requests = async (method, path) =>
    (await devices.providers.storageRequests()).filter((r) => r.method === method && r.path === path);
  const uploads = async () => (await devices.providers.storageRequests()).filter((r) => r.method === "PUT");

  /** B goes Home and waits for Home's cloud list; resolves with the project's recent row. */
  async function homeOnB() {
    const { browser } = devices.deviceB;
    const listedBeforeHome = (await requests("GET", "/v1/projects")).length;
    await (await browser.$('button[aria-label="Home"]')).click();
    // Home asks for its cloud list as it shows.
    await waitFor(async () => (await requests("GET", "/v1/projects")).length > listedBeforeHome, { ...slow, what: "Home's list" });
    return recentRow(browser, projectName);
  }

  /** A opens the project again (taking what B sent meanwhile), saves `line` and waits for its
   * automatic upload. */
  async function changeOnA(line) {
    const { browser } = devices.deviceA;
    await (await browser.$('button[aria-label="Home"]')).click();
    await (await recentRow(browser, projectName)).click();
    await waitFor(async () => (await openFileName(browser)) === "main.tex", { ...slow, what: "A's project to open" });
    await waitForStatus(browser, "synced", "A's comparison with the cloud");
    const before = (await uploads()).length;
    await appendAndSave(browser, line);
    await waitFor(async () => (await uploads()).length > before, { ...slow, what: "A's automatic upload" });
    await waitForStatus(devices.deviceA.browser, "synced", "A's upload");
  }

  /**
   * A changes the cloud copy (`lineOnA`); B opens the project while the server holds the pull at
   * opening, types `lineOnB` on the version its disk holds, and presses Control+S once the pull
   * has written A's version: both banners stand. Answers B's folder and the downloaded text.
   */
  async function typeOnBDuringThePull(lineOnA, lineOnB) {
    const { deviceB, providers } = devices;
    const { browser } = deviceB;
    const folderB = (await invoke(browser, "list_recent_projects")).value[0].path;
    const cloudId = (await invoke(browser, "cloud_link_status")).value.link.id;
    const row = await homeOnB();
    await changeOnA(lineOnA);

    // The server holds the download of the pull at opening (a slow network) while B types.
    const download = `/v1/projects/${cloudId}`;
    const downloads = (await requests("GET", download)).length;
    await providers.scriptStorage({ method: "GET", path: download, action: "hold" });
    await row.click();
    await waitFor(async () => (await openFileName(browser)) === "main.tex", { ...slow, what: "the project to open" });
    await waitFor(async () => (await requests("GET", download)).length > downloads, { ...slow, what: "the held download" });
    await typeOnNewLine(browser, lineOnB);
    await providers.releaseStorage();
    await waitForStatus(browser, "conflict", "B's pull at opening");
    await (await browser.$(conflictBanner)).waitForDisplayed(slow);
    const downloaded = readFileSync(join(folderB, "main.tex"), "utf8");
    assert.ok(downloaded.includes(lineOnA), "the pull wrote A's version");
    assert.ok((await editorText(browser)).includes(lineOnB));

    // Control+S: B's line was typed on the older version, so the save is refused as a change on
    // disk is, and B chooses.
    await browser.keys(["Control", "s"]);
    await browser.keys(["Control"]);
    await (await browser.$(diskBanner)).waitForDisplayed(slow);
    assert.equal(readFileSync(join(folderB, "main.tex"), "utf8"), downloaded);
    return { folderB, downloaded };
  }

  before(async () => {
    devices = await startTwoDevices(user);
    workspace = mkdtempSync(join(tmpdir(), "vellora-pull-save-"));
    const folderA = join(workspace, projectName);
    mkdirSync(folderA);
    writeFileSync(join(folderA, "main.tex"), "\\documentclass{article}\n\\begin{document}\nFrom device A.\n\\end{document}\n");
    await openFolder(devices.deviceA, folderA);
    await (await devices.deviceA.browser.$(`${syncButton}[aria-label="Sync"]`)).click();
    await waitForStatus(devices.deviceA.browser, "synced", "A's first upload");
  });

  after(async () => {
    await devices?.stop();
    if (workspace) rmSync(workspace, { recursive: true, force: true });
  });

  test("the newer cloud copy is not written over the save: B is asked", async () => {
    const { deviceA, deviceB, providers } = devices;
    const { browser } = deviceB;
    // B downloads the project from its cloud list, then goes Home.
    await clickCloudProject(browser, projectName);
    await waitFor(async () => (await openFileName(browser)) === "main.tex", { ...slow, what: "B's download" });
    await waitForStatus(browser, "synced", "B's first comparison");
    const folderB = (await invoke(browser, "list_recent_projects")).value[0].path;
    const row = await homeOnB();

    // A changes the cloud copy.
    await changeOnA("Changed on device A.");
    const cloudStamp = (await invoke(deviceA.browser, "cloud_link_status")).value.link.updatedAt;

    // B opens the project; the server holds the project list its comparison asks for.
    const listed = (await requests("GET", "/v1/projects")).length;
    await providers.scriptStorage({ method: "GET", path: "/v1/projects", action: "hold" });
    await row.click();
    await waitFor(async () => (await openFileName(browser)) === "main.tex", { ...slow, what: "the project to open" });
    await waitFor(async () => (await requests("GET", "/v1/projects")).length > listed, { ...slow, what: "the held list" });

    // A line saved meanwhile reaches the disk before the list is answered.
    await appendAndSave(browser, "Saved on device B while the list was held.");
    assert.match(readFileSync(join(folderB, "main.tex"), "utf8"), /Saved on device B while the list was held\./);
    const uploadsBefore = (await uploads()).length;
    await providers.releaseStorage();

    let status;
    await waitFor(async () => ["conflict", "synced", "error"].includes((status = await syncStatus(browser))), {
      ...slow,
      what: "B's comparison with the cloud",
    });
    await screenshot(browser, "sync-pull-save-conflict");
    assert.equal(status, "conflict", "B is asked which version to keep");
    await (await browser.$("//div[@role='alert'][contains(., 'changed on another device')]")).waitForDisplayed(slow);

    // What B saved is on its disk and in its editor, shown as saved; A's change is not.
    const onDisk = readFileSync(join(folderB, "main.tex"), "utf8");
    assert.match(onDisk, /Saved on device B while the list was held\./);
    assert.doesNotMatch(onDisk, /Changed on device A\./);
    assert.match(await editorText(browser), /Saved on device B while the list was held\./);
    assert.equal(await (await browser.$('[data-testid="unsaved-mark"]')).isExisting(), false);

    // B's automatic upload, 4 s after the save, carries B's text from the version B last had,
    // so the server refuses it and keeps A's copy; it never carries A's copy up as B's.
    await waitFor(async () => (await uploads()).length > uploadsBefore, { ...slow, what: "B's automatic upload" });
    await waitForStatus(browser, "conflict", "B's refused upload");
    for (const upload of (await uploads()).slice(uploadsBefore)) {
      const sent = JSON.parse(upload.body);
      assert.notEqual(sent.base_updated_at, cloudStamp, "an upload from the cloud copy's version");
      const main = sent.files.find((f) => f.path === "main.tex");
      assert.match(Buffer.from(main.content, "base64").toString("utf8"), /Saved on device B while the list was held\./);
    }
    assert.equal(await syncStatus(browser), "conflict");
    assert.match(readFileSync(join(folderB, "main.tex"), "utf8"), /Saved on device B while the list was held\./);
  });

  test("a line typed while the pull at opening downloads is not saved over the download, nor uploaded", async () => {
    const { deviceB } = devices;
    const { browser } = deviceB;
    // B ends the conflict above by taking the cloud version (nothing unsaved: no question).
    await clickButton(browser, "Use the cloud version");
    await waitForStatus(browser, "synced", "B taking the cloud version");
    const typed = "Typed on device B during the download.";
    const { folderB, downloaded } = await typeOnBDuringThePull("Second change on device A.", typed);
    await screenshot(browser, "sync-pull-save-typed-during-download");
    assert.ok(await (await browser.$('[data-testid="unsaved-mark"]')).isExisting(), "B's line stays unsaved");

    // Nothing is uploaded after the usual 4 s: the conflict stands until B chooses.
    const uploadsBefore = (await uploads()).length;
    await sleep(8000);
    assert.equal((await uploads()).length, uploadsBefore, "no upload while the conflict stands");
    assert.equal(await syncStatus(browser), "conflict");
    assert.equal(readFileSync(join(folderB, "main.tex"), "utf8"), downloaded);

    // B chooses: its text on disk. The conflict still stands (the disk now holds text typed on the
    // older version, over A's), and no upload is armed.
    await clickButton(browser, "Overwrite it with this text");
    await waitFor(async () => readFileSync(join(folderB, "main.tex"), "utf8").includes(typed), { what: "B's text on disk" });
    await sleep(6000);
    assert.equal(await syncStatus(browser), "conflict");
    assert.equal((await uploads()).length, uploadsBefore, "no upload while the conflict stands");
    // Then its version in the cloud.
    answerDialogs(deviceB.profile, true);
    await clickButton(browser, "Keep this device's version");
    await waitForStatus(browser, "synced", "B's forced upload");
    const sent = JSON.parse((await uploads()).at(-1).body).files.find((f) => f.path === "main.tex");
    assert.ok(Buffer.from(sent.content, "base64").toString("utf8").includes(typed));
  });

  test("reloading the file from disk ends the conflict: later saves go up, and nothing offers to replace them", async () => {
    const { browser, profile } = devices.deviceB;
    const lineOnA = "Third change on device A.";
    const dropped = "Typed on device B, then reloaded away.";
    const { folderB, downloaded } = await typeOnBDuringThePull(lineOnA, dropped);

    // B drops its line: disk, editor and cloud now hold A's version, and nothing is left to choose.
    answerDialogs(profile, true);
    await clickButton(browser, "Reload it from disk");
    await waitGone(browser, diskBanner, { ...slow, what: "the disk-change banner" });
    assert.equal(await editorText(browser).then((t) => t.includes(dropped)), false);
    await waitForStatus(browser, "synced", "the status judged again after the reload");
    await waitGone(browser, conflictBanner, { ...slow, what: "the conflict banner" });
    await screenshot(browser, "sync-pull-save-reloaded");
    assert.equal(readFileSync(join(folderB, "main.tex"), "utf8"), downloaded);

    // A line saved now goes up as any save does, on top of A's version.
    const uploadsBefore = (await uploads()).length;
    const saved = "Saved on device B after the reload.";
    await appendAndSave(browser, saved);
    await waitFor(async () => (await uploads()).length > uploadsBefore, { ...slow, what: "B's automatic upload" });
    await waitForStatus(browser, "synced", "B's upload");
    const sent = JSON.parse((await uploads()).at(-1).body);
    const main = Buffer.from(sent.files.find((f) => f.path === "main.tex").content, "base64").toString("utf8");
    assert.ok(main.includes(lineOnA) && main.includes(saved), main);
    assert.notEqual(sent.base_updated_at, null, "an ordinary upload, not a forced one");
    // No banner offers to take the cloud version over the saved line.
    assert.equal(await (await browser.$(conflictBanner)).isExisting(), false);
    assert.ok(readFileSync(join(folderB, "main.tex"), "utf8").includes(saved));
  });

  test("keeping this device's version while the disk banner stands writes B's text on disk and in the cloud", async () => {
    const { browser, profile } = devices.deviceB;
    const lineOnA = "Fourth change on device A.";
    const kept = "Kept on device B over both.";
    const { folderB } = await typeOnBDuringThePull(lineOnA, kept);

    const uploadsBefore = (await uploads()).length;
    const asked = askedQuestions(profile).length;
    answerDialogs(profile, true);
    await clickButton(browser, "Keep this device's version");
    await waitForStatus(browser, "synced", "B's forced upload");
    await screenshot(browser, "sync-pull-save-kept-over-disk-change");
    assert.deepEqual(
      askedQuestions(profile).slice(asked).map((q) => q.message),
      ["Overwrite the cloud copy with this device's version? Changes made on the other device will be lost."],
    );

    // The person's word holds for the file on disk too: it holds B's text, shown as saved.
    const onDisk = readFileSync(join(folderB, "main.tex"), "utf8");
    assert.ok(onDisk.includes(kept) && !onDisk.includes(lineOnA), onDisk);
    assert.equal(await (await browser.$(diskBanner)).isExisting(), false);
    assert.equal(await (await browser.$('[data-testid="unsaved-mark"]')).isExisting(), false);
    assert.equal(await (await browser.$(conflictBanner)).isExisting(), false);
    // One upload, forced, carrying that text.
    const sent = (await uploads()).slice(uploadsBefore).map((u) => JSON.parse(u.body));
    assert.equal(sent.length, 1);
    assert.equal(sent[0].base_updated_at, null);
    assert.equal(Buffer.from(sent[0].files.find((f) => f.path === "main.tex").content, "base64").toString("utf8"), onDisk);
  });
});
