// A linked project whose server takes uploads and never answers, on the real program signed in to
// the identity provider's stand-in: going Home does not wait for the upload, and closing the
// window waits a few seconds at most, taking no input meanwhile, so that nothing typed then is
// lost. With a server that answers, the upload pending after two quick saves reaches it before
// the program ends.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { closeApp, createProfile, editorText, openFolder, programEnded, screenshot, startApp, typeOnNewLine, waitFor } from "../lib/app.mjs";
import { setServerAddress, signInWithPassword, startProviders, startSessionBus } from "../lib/accounts.mjs";
import { appendAndSave, syncButton } from "../lib/cloud.mjs";
import { windowManagerClose } from "../lib/window.mjs";


const user = { email: "samir@example.test", username: "samir", password: "quiet server 7" };
const slow = { timeout: 60000 };

describe("a silent server", () => {
  let providers;
  let bus;
  let workspace;
  const devices = [];

  const uploads = async () => (await providers.storageRequests()).filter((r) => r.method === "PUT");

  /** A device signed in, with its own project open and linked by a first upload. */
  async function linkedDevice(name) {
    const folder = join(workspace, name);
    mkdirSync(folder);
    writeFileSync(join(folder, "main.tex"), `\\documentclass{article}\n\\begin{document}\n${name}.\n\\end{document}\n`);
    const device = await startApp({ profile: createProfile(), env: { ...providers.env, ...bus.env } });
    devices.push(device);
    await signInWithPassword(device.browser, user.email, user.password);
    await setServerAddress(device.browser, providers.serverUrl);
    await openFolder(device, folder);
    const before = (await uploads()).length;
    await (await device.browser.$(`${syncButton}[aria-label="Sync"]`)).click();
    await waitFor(async () => (await uploads()).length > before, { ...slow, what: "the first upload" });
    await waitFor(async () => (await (await device.browser.$(syncButton)).getAttribute("data-status")) === "synced", {
      ...slow,
      what: "the link",
    });
    return device;
  }

  before(async () => {
    providers = await startProviders();
    bus = startSessionBus({ keyring: false });
    await providers.addUser(user);
    workspace = mkdtempSync(join(tmpdir(), "vellora-silent-"));
  });

  after(async () => {
    await providers?.releaseStorage().catch(() => {});
    for (const device of devices) await closeApp(device);
    providers?.stop();
    bus?.stop();
    if (workspace) rmSync(workspace, { recursive: true, force: true });
  });

  test("going Home does not wait for an upload the server holds; closing waits a few seconds at most", async () => {
    const device = await linkedDevice("Held upload");
    const { browser, profile } = device;
    await providers.scriptStorage({ method: "PUT", action: "hang" });
    await appendAndSave(browser, "Saved just before going Home.");
    const held = (await uploads()).length;
    const started = Date.now();
    await (await browser.$('button[aria-label="Home"]')).click();
    await (await browser.$("//h1[normalize-space(.)='Vellora']")).waitForExist({ timeout: 300000 });
    const home = (Date.now() - started) / 1000;
    console.log(`Home came after ${home.toFixed(1)} s while the server held the upload`);
    await waitFor(async () => (await uploads()).length > held, { ...slow, what: "the upload to reach the server" });
    // Waiting for the held upload would take its four-minute limit; the bound leaves a slow machine room.
    assert.ok(home < 60, `Home took ${home} s`);
    await screenshot(browser, "silent-server-home");

    // The upload is still held: closing the window gives up on it after a few seconds.
    await windowManagerClose();
    const closing = Date.now();
    await waitFor(() => programEnded(profile), { timeout: 300000, what: "the program to end" });
    const closed = (Date.now() - closing) / 1000;
    console.log(`the window closed after ${closed.toFixed(1)} s while the server held the upload`);
    assert.ok(closed < 60, `closing took ${closed} s`);
    await providers.releaseStorage();
  });

  test("typing while the window closes: the window says it is closing, and what it shows is what is saved", async () => {
    const name = "Typing while closing";
    const device = await linkedDevice(name);
    const { browser, profile } = device;
    await providers.scriptStorage({ method: "PUT", action: "hang" });
    await appendAndSave(browser, "Saved, its upload held.");
    await typeOnNewLine(browser, "Closing line:");
    await windowManagerClose();

    // Letters typed one by one while the close waits for the upload; what the editor shows after each.
    const typedLine = /Closing line:([a-z]*)/;
    let shown = null;
    let noticed = false;
    for (const letter of "qwertyuiopasdfghjklzxcvbnm") {
      try {
        await browser.keys(letter);
        shown = typedLine.exec(await editorText(browser))?.[1] ?? shown;
        if (!noticed && (await (await browser.$('[data-testid="closing-notice"]')).isExisting())) {
          noticed = true;
          await screenshot(browser, "silent-server-closing");
        }
      } catch {
        break; // the window is gone
      }
    }
    await waitFor(() => programEnded(profile), { timeout: 300000, what: "the program to end" });
    await providers.releaseStorage();
    assert.notEqual(shown, null, "the window was still open while letters were typed");
    assert.ok(noticed, "the window said that it was closing");
    assert.equal(typedLine.exec(readFileSync(join(workspace, name, "main.tex"), "utf8"))?.[1], shown);
  });

  test("two quick saves and a close: the pending upload reaches the server before the program ends", async () => {
    const device = await linkedDevice("Quick saves");
    const { browser, profile } = device;
    const before = (await uploads()).length;
    await appendAndSave(browser, "First save.");
    await appendAndSave(browser, "Second save.");
    await windowManagerClose();
    await waitFor(() => programEnded(profile), { timeout: 30000, what: "the program to end" });
    const sent = (await uploads()).slice(before);
    assert.equal(sent.length, 1, "one upload for both saves");
    const files = JSON.parse(sent[0].body).files;
    const main = files.find((f) => f.path === "main.tex");
    assert.match(Buffer.from(main.content, "base64").toString("utf8"), /First save\.\s+Second save\./);
  });
});
