// What the sync button says, on two devices of the real program sharing the stand-in server: a
// project is "synced" only while the server has every save (a save waits to be sent until an
// upload's answer says the server has it, with automatic sync off or on, and one made while an
// upload is on its way waits for the next); a first upload that fails says why, and one tried
// again after a lost answer makes no second cloud project; files whose names would arrive as one
// are never sent, and a cloud copy that holds two files under one name is not opened with one of
// them dropped.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { clickCompile, editorText, errorBarText, invoke, openFolder, pdfTitle, screenshot, waitFor } from "../lib/app.mjs";
import {
  appendAndSave,
  clickCloudProject,
  setAutoSync,
  startTwoDevices,
  syncButton,
  syncStatus,
  tooltipOf,
  waitForSyncStatus as waitForStatus,
} from "../lib/cloud.mjs";

const user = { email: "yasmine@example.test", username: "yasmine", password: "status true 5" };
const slow = { timeout: 60000 };
const mainText = "\\documentclass{article}\n\\begin{document}\nFirst line.\n\\end{document}\n";

describe("what the sync button says", () => {
  let devices;
  let workspace;

  const uploads = async () => (await devices.providers.storageRequests()).filter((r) => r.method === "PUT");
  /** main.tex as the server's latest upload carried it. */
  const lastUploadedMain = async () => {
    const body = JSON.parse((await uploads()).at(-1).body);
    return Buffer.from(body.files.find((f) => f.path === "main.tex").content, "base64").toString("utf8");
  };
  /** The server paths the uploads of the project `name` went to. */
  const uploadPaths = async (name) =>
    new Set((await uploads()).filter((r) => JSON.parse(r.body).name === name).map((r) => r.path));
  /** The items of B's Home cloud list named `name`, once the list has been asked again. */
  async function cloudItemsOnB(name) {
    const { browser } = devices.deviceB;
    const home = await browser.$('button[aria-label="Home"]');
    if (await home.isExisting()) await home.click();
    await (await browser.$('button[aria-label="Refresh cloud projects"]')).click();
    const items = `//section[@aria-labelledby="cloud-heading"]//button[contains(., ${JSON.stringify(name)})]`;
    await (await browser.$(items)).waitForClickable(slow);
    return (await browser.$$(items)).length;
  }
  /** Waits until the server has seen more than `count` uploads. */
  const uploadAfter = (count, what) => waitFor(async () => (await uploads()).length > count, { ...slow, what });

  /** A folder `name` in the workspace holding main.tex and `extra` files ({name as bytes: text}). */
  function makeFolder(name, extra = []) {
    const folder = join(workspace, name);
    mkdirSync(folder);
    writeFileSync(join(folder, "main.tex"), mainText);
    for (const [bytes, text] of extra) writeFileSync(Buffer.concat([Buffer.from(folder + "/"), bytes]), text);
    return folder;
  }

  /** Opens `folder` on A from Home. */
  async function openOnA(folder) {
    const { browser } = devices.deviceA;
    if (await (await browser.$('button[aria-label="Home"]')).isExisting()) await (await browser.$('button[aria-label="Home"]')).click();
    await openFolder(devices.deviceA, folder);
  }

  before(async () => {
    workspace = mkdtempSync(join(tmpdir(), "vellora-sync-status-"));
    devices = await startTwoDevices(user);
  });

  after(async () => {
    await devices?.stop();
    if (workspace) rmSync(workspace, { recursive: true, force: true });
  });

  test("a save waits to be sent until an upload's answer says the server has it", async () => {
    const { browser } = devices.deviceA;
    const { providers } = devices;
    await openOnA(makeFolder("Status notes"));
    await (await browser.$(`${syncButton}[aria-label="Sync"]`)).click();
    await waitForStatus(browser, "synced", "the first upload");
    const sendNow = async () => (await browser.$(`${syncButton}[aria-label="Sync now"]`)).click();

    // Automatic sync off: the save stays here, and the button says so until Sync now.
    await setAutoSync(browser, false);
    let count = (await uploads()).length;
    await appendAndSave(browser, "Kept here while sync is manual.");
    const afterSave = { status: await syncStatus(browser), tooltip: await tooltipOf(browser, syncButton) };
    await screenshot(browser, "sync-status-save-waiting");
    assert.deepEqual(afterSave, { status: "idle", tooltip: "Click to sync now" });
    assert.equal((await uploads()).length, count, "nothing is sent without automatic sync");
    await sendNow();
    await waitForStatus(browser, "synced", "Sync now");
    assert.match(await lastUploadedMain(), /Kept here while sync is manual\./);

    // A save made while an upload is on its way (held by the server) waits for the next one.
    await providers.scriptStorage({ method: "PUT", action: "hold" });
    count = (await uploads()).length;
    await sendNow();
    await uploadAfter(count, "the held upload");
    await appendAndSave(browser, "Saved during a held upload.");
    await providers.releaseStorage();
    await waitFor(async () => (await syncStatus(browser)) !== "syncing", { ...slow, what: "the held upload's answer" });
    assert.equal(await syncStatus(browser), "idle", "the upload's answer does not cover the later save");
    assert.doesNotMatch(await lastUploadedMain(), /Saved during a held upload\./);
    await sendNow();
    await waitForStatus(browser, "synced", "the next upload");
    assert.match(await lastUploadedMain(), /Saved during a held upload\./);

    // Automatic sync on: between the save and the upload's answer the button never says synced.
    await setAutoSync(browser, true);
    await providers.scriptStorage({ method: "PUT", action: "hold" });
    count = (await uploads()).length;
    await appendAndSave(browser, "Then saved with sync on.");
    assert.notEqual(await syncStatus(browser), "synced", "right after the save");
    await uploadAfter(count, "the automatic upload");
    assert.equal(await syncStatus(browser), "syncing");
    await providers.releaseStorage();
    await waitForStatus(browser, "synced", "the automatic upload's answer");

    // The other device gets every line.
    await clickCloudProject(devices.deviceB.browser, "Status notes");
    await waitFor(async () => (await editorText(devices.deviceB.browser)).includes("Then saved with sync on."), {
      ...slow,
      what: "the project on B",
    });
    const onB = await editorText(devices.deviceB.browser);
    for (const line of ["Kept here while sync is manual.", "Saved during a held upload."]) assert.ok(onB.includes(line), line);
    await waitForStatus(devices.deviceB.browser, "synced", "B's comparison with the cloud");
  });

  test("a build's PDF waits to be sent as a save does", async () => {
    const { browser } = devices.deviceA;
    await openOnA(makeFolder("Built notes"));
    await setAutoSync(browser, false);
    await (await browser.$(`${syncButton}[aria-label="Sync"]`)).click();
    await waitForStatus(browser, "synced", "the first upload");
    const sentPaths = async () => JSON.parse((await uploads()).at(-1).body).files.map((file) => file.path);
    assert.ok(!(await sentPaths()).includes("main.pdf"));

    await clickCompile(browser);
    await waitFor(async () => (await pdfTitle(browser)) !== null, { ...slow, what: "the build's PDF" });
    const afterBuild = { status: await syncStatus(browser), tooltip: await tooltipOf(browser, syncButton) };
    await screenshot(browser, "sync-status-after-build");
    assert.deepEqual(afterBuild, { status: "idle", tooltip: "Click to sync now" });
    await (await browser.$(`${syncButton}[aria-label="Sync now"]`)).click();
    await waitForStatus(browser, "synced", "Sync now after the build");
    assert.ok((await sentPaths()).includes("main.pdf"), "the upload carries the PDF");
    await setAutoSync(browser, true);
  });

  test("a first upload that fails says why, and one tried again after a lost answer makes one cloud project", async () => {
    const { browser } = devices.deviceA;
    const { providers } = devices;
    await openOnA(makeFolder("First upload"));
    const upload = async () => (await browser.$(`${syncButton}[aria-label="Sync"]`)).click();

    await providers.scriptStorage({ method: "PUT", status: 500, json: { error: "disk quota exceeded" } });
    await upload();
    await waitForStatus(browser, "error", "the refused first upload");
    const refused = await tooltipOf(browser, syncButton);
    await screenshot(browser, "sync-status-first-upload-refused");
    assert.equal(refused, "Sync failed: Server error 500: disk quota exceeded");

    // Stored, but the answer is lost: the button says the upload failed.
    await providers.scriptStorage({ method: "PUT", action: "drop_reply" });
    const count = (await uploads()).length;
    await upload();
    await uploadAfter(count, "the upload whose answer is lost");
    await waitForStatus(browser, "error", "the upload without an answer");
    assert.match(await tooltipOf(browser, syncButton), /^Sync failed: ./);

    // Tried again: the same cloud project, now linked; the other device lists it once.
    await upload();
    await waitForStatus(browser, "synced", "the upload tried again");
    assert.equal(await (await browser.$(`${syncButton}[aria-label="Sync now"]`)).isExisting(), true);
    assert.equal((await uploadPaths("First upload")).size, 1, "every upload went to one cloud project");
    assert.equal(await cloudItemsOnB("First upload"), 1);
  });

  test("two files whose names would arrive as one are not sent, and a cloud copy holding two files under one name is not opened", async () => {
    const { browser } = devices.deviceA;
    const { providers } = devices;
    // Names an old Latin-1 archive leaves: they differ only in a byte that is not UTF-8.
    const latin = (byte) => Buffer.concat([Buffer.from("a"), Buffer.from([byte]), Buffer.from(".tex")]);
    await openOnA(makeFolder("Latin names", [[latin(0xff), "Text of the first.\n"], [latin(0xfe), "Text of the second.\n"]]));
    const count = (await uploads()).length;
    await (await browser.$(`${syncButton}[aria-label="Sync"]`)).click();
    await waitForStatus(browser, "error", "the refused upload");
    const refusal = await tooltipOf(browser, syncButton);
    await screenshot(browser, "sync-status-names-refused");
    assert.equal(
      refusal,
      "Sync failed: Cannot send 'a\\xFE.tex' and 'a\\xFF.tex' to the server: both would arrive as 'a\ufffd.tex'. Rename one of them.",
    );
    assert.equal((await uploads()).length, count, "nothing is sent");

    // A cloud copy that already holds such a pair (sent by an older program) opens with neither lost.
    const b64 = (text) => Buffer.from(text).toString("base64");
    await providers.storeProject({
      id: "0f8b7e52-4d1a-4c3e-9f00-5a5a5a5a5a5a",
      name: "Old archive",
      main_file: "main.tex",
      updated_at: Date.now(),
      files: [
        { path: "main.tex", content: b64(mainText) },
        { path: "a\ufffd.tex", content: b64("Text of the first.\n") },
        { path: "a\ufffd.tex", content: b64("Text of the second.\n") },
      ],
    });
    const onB = devices.deviceB.browser;
    const home = await onB.$('button[aria-label="Home"]');
    if (await home.isExisting()) await home.click();
    await clickCloudProject(onB, "Old archive");
    let shown;
    await waitFor(async () => (shown = await errorBarText(onB)) !== null, { ...slow, what: "the refusal" });
    await screenshot(onB, "sync-status-duplicate-download-refused");
    assert.equal(
      shown,
      "Could not open the cloud project: Cannot write a\ufffd.tex: the server sends two different files under this name",
    );
    const documents = await invoke(onB, "default_projects_dir");
    const cloudFolder = join(documents.value, "Cloud");
    const made = existsSync(cloudFolder) ? readdirSync(cloudFolder).filter((name) => name.startsWith("Old archive")) : [];
    assert.deepEqual(made, []);
  });
});
