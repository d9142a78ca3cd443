// A pull and a download of many files cut off by the program's end, on two devices of the real
// program sharing the stand-in server. Device A uploads a project of 1,500 files, and later a new
// version of every one of them. Device B opens the project, and its window is closed while the
// new version is being written; B's next start opens the project with one version in it, none of
// the program's temporaries and no question, and ends up with the new version. Then B's copy is
// gone and B opens the project from its cloud list again, and the program is killed while the
// download is being written; the next download takes the project's own folder, whole, and no
// "(2)" beside a half one.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { closeApp, invoke, openFileName, openFolder, programEnded, screenshot, startApp, waitFor } from "../lib/app.mjs";
import {
  clickCloudProject,
  recentRow,
  signIn,
  startTwoDevices,
  syncButton,
  syncStatus,
  waitForSyncStatus as waitForStatus,
} from "../lib/cloud.mjs";
import { programPid } from "../lib/processes.mjs";
import { windowManagerClose } from "../lib/window.mjs";


const projectName = "Long thesis";
const user = { email: "omar@example.test", username: "omar", password: "many files 3" };
const slow = { timeout: 180000 };
const fileCount = 1500;
const sectionPath = (i) => join("sections", `s${String(i).padStart(4, "0")}.tex`);

/** Writes every file of the project in `version`: main.tex and 1,499 sections. */
function writeVersion(folder, version) {
  mkdirSync(join(folder, "sections"), { recursive: true });
  writeFileSync(join(folder, "main.tex"), `\\documentclass{article}\n\\begin{document}\nVersion ${version}.\n\\end{document}\n`);
  for (let i = 1; i < fileCount; i++) writeFileSync(join(folder, sectionPath(i)), `Section ${i}, version ${version}.\n`);
}

/** How many of the project's files hold each version ("missing" for files not there). */
function versionsIn(folder) {
  const counts = {};
  const count = (key) => (counts[key] = (counts[key] ?? 0) + 1);
  for (const path of ["main.tex", ...Array.from({ length: fileCount - 1 }, (_, i) => sectionPath(i + 1))]) {
    const file = join(folder, path);
    count(existsSync(file) ? (/version (\d+)/i.exec(readFileSync(file, "utf8"))?.[1] ?? "other") : "missing");
  }
  return counts;
}

/** The names below `folder` that are the program's own, the link file aside. */
function leftovers(folder) {
  return readdirSync(folder, { recursive: true })
    .map(String)
    .filter((path) => path.split("/").some((part) => part.startsWith(".vellora") && part !== ".vellora-cloud.json"));
}

/** Resolves once what `look()` answers differs from what it answered first: the program has
 * begun writing there. Looks again at once, so that the cut lands early in the writing. */
async function changeOf(look, what) {
  const first = look();
  const deadline = Date.now() + slow.timeout;
  while (look() === first) {
    if (Date.now() > deadline) throw new Error(`nothing was written for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

const entriesOf = (folder) => (existsSync(folder) ? readdirSync(folder).sort().join("\n") : "");

describe("a pull and a download cut off by the program's end", () => {
  let devices;
  let workspace;
  let folderB;

  before(async () => {
    devices = await startTwoDevices(user);
    workspace = mkdtempSync(join(tmpdir(), "vellora-cutoff-"));
  });

  after(async () => {
    await devices?.stop();
    if (workspace) rmSync(workspace, { recursive: true, force: true });
  });

  /** Starts B again with its profile, signed in, once the program before has ended. */
  async function restartB() {
    await devices.deviceB.stop();
    devices.deviceB = await startApp({ profile: devices.deviceB.profile, env: devices.env });
    await signIn(devices.deviceB.browser, user, devices.providers);
  }

  test("a window closed while a pull writes: the next start finishes it without a question", async () => {
    const { deviceA } = devices;
    const folderA = join(workspace, projectName);
    writeVersion(folderA, 1);
    await openFolder(deviceA, folderA);
    await (await deviceA.browser.$(`${syncButton}[aria-label="Sync"]`)).click();
    await waitForStatus(deviceA.browser, "synced", "A's first upload", slow.timeout);

    // B takes the project, then goes Home.
    const { deviceB } = devices;
    await clickCloudProject(deviceB.browser, projectName);
    await waitFor(async () => (await openFileName(deviceB.browser)) === "main.tex", { ...slow, what: "B's download" });
    await waitForStatus(deviceB.browser, "synced", "B's first comparison", slow.timeout);
    folderB = (await invoke(deviceB.browser, "list_recent_projects")).value[0].path;
    assert.deepEqual(versionsIn(folderB), { 1: fileCount });
    await (await deviceB.browser.$('button[aria-label="Home"]')).click();

    // A writes a new version of every file and uploads it; then A's window goes, leaving B's
    // the only one to close.
    writeVersion(folderA, 2);
    await (await deviceA.browser.$(`${syncButton}[aria-label="Sync now"]`)).click();
    await waitForStatus(deviceA.browser, "synced", "A's second upload", slow.timeout);
    await closeApp(deviceA);
    devices.deviceA = undefined;

    // B opens the project: the newer copy comes down, and the window is closed as it is written.
    const row = await recentRow(deviceB.browser, projectName);
    const look = () => {
      try {
        return entriesOf(folderB) + readFileSync(join(folderB, "main.tex"), "utf8");
      } catch {
        return "main.tex is being replaced";
      }
    };
    const writing = changeOf(look, "the pull");
    await row.click();
    await writing;
    await windowManagerClose();
    await waitFor(() => programEnded(deviceB.profile), { ...slow, what: "the program to end" });
    console.log("the pull cut off left:", JSON.stringify(versionsIn(folderB)), "and", leftovers(folderB).length, "of its own entries");

    // The next start opens the project whole, asks nothing, and ends with the new version.
    await restartB();
    const { browser } = devices.deviceB;
    await (await recentRow(browser, projectName)).click();
    await waitFor(async () => (await openFileName(browser)) === "main.tex", { ...slow, what: "the project to open" });
    let status;
    await waitFor(async () => ["conflict", "synced", "error"].includes((status = await syncStatus(browser))), {
      ...slow,
      what: "B's comparison with the cloud",
    });
    await screenshot(browser, "sync-cutoff-pull-reopened");
    assert.equal(status, "synced", "the project opens without a question");
    assert.equal(await (await browser.$("//div[@role='alert'][contains(., 'changed on another device')]")).isExisting(), false);
    assert.deepEqual(versionsIn(folderB), { 2: fileCount });
    assert.deepEqual(leftovers(folderB), []);
  });

  test("a program killed while a download writes: the next download takes the project's own folder", async () => {
    const parent = dirname(folderB);
    await (await devices.deviceB.browser.$('button[aria-label="Home"]')).click();
    rmSync(folderB, { recursive: true, force: true });
    assert.deepEqual(readdirSync(parent), []);

    const writing = changeOf(() => entriesOf(parent), "the download");
    await clickCloudProject(devices.deviceB.browser, projectName);
    await writing;
    const pid = programPid(devices.deviceB.profile);
    assert.ok(pid, "the program's process was not found");
    process.kill(pid, "SIGKILL");
    await waitFor(() => programEnded(devices.deviceB.profile), { ...slow, what: "the program to end" });
    console.log("the download cut off left:", JSON.stringify(readdirSync(parent)));

    await restartB();
    const { browser } = devices.deviceB;
    await clickCloudProject(browser, projectName);
    await waitFor(async () => (await openFileName(browser)) === "main.tex", { ...slow, what: "the download" });
    await waitForStatus(browser, "synced", "B's comparison with the cloud", slow.timeout);
    await screenshot(browser, "sync-cutoff-download-again");
    const opened = (await invoke(browser, "list_recent_projects")).value[0].path;
    assert.equal(basename(opened), projectName);
    assert.deepEqual(readdirSync(parent), [projectName]);
    assert.deepEqual(versionsIn(opened), { 2: fileCount });
    assert.deepEqual(leftovers(opened), []);
  });
});
