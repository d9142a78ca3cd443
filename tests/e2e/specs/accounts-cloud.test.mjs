// The cloud parts of the window with a kept sign-in, on the real program against the identity
// provider's stand-in: after a restart the cloud section of Home and the Sync button come with the
// user button (not when the session token is next refreshed); and a server address that answers
// web pages (a captive portal, a wrong address) gives "Unexpected server reply" in the Settings
// test, in Home's cloud section and in the sync tooltip, where no screen may fail.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { clickButton, closeApp, createProfile, openFolder, screenshot, startApp, textOf, waitFor } from "../lib/app.mjs";
import { signedIn, signInWithPassword, startProviders, startSessionBus } from "../lib/accounts.mjs";
import { syncButton, tooltipOf } from "../lib/cloud.mjs";

const user = { email: "leila@example.test", username: "leila", password: "correct horse 7" };
const cloudSection = '//section[@aria-labelledby="cloud-heading"]';
const slow = { timeout: 60000 };

/** A web server that answers every request with a sign-in page, as a captive portal does. */
async function startPortal() {
  const server = createServer((_, reply) => {
    reply.writeHead(200, { "content-type": "text/html" });
    reply.end("<!DOCTYPE html><html><head><title>Welcome to the café Wi-Fi</title></head><body>Accept the terms</body></html>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, stop: () => server.close() };
}

describe("the cloud with a kept sign-in", () => {
  let providers;
  let bus;
  let portal;
  let workspace;
  let app;
  const profile = createProfile();
  const env = () => ({ ...providers.env, ...bus.env });

  /** A project folder of the workspace; `linked`: to the server project "p1". */
  function projectFolder(name, { linked = false } = {}) {
    const folder = join(workspace, name);
    mkdirSync(folder);
    writeFileSync(join(folder, "main.tex"), "\\documentclass{article}\n\\begin{document}\nNotes.\n\\end{document}\n");
    if (linked) writeFileSync(join(folder, ".vellora-cloud.json"), '{\n  "id": "p1",\n  "updatedAt": 1,\n  "syncedAt": 1\n}');
    return folder;
  }

  before(async () => {
    providers = await startProviders();
    // Session tokens outlive the test: the client refreshes none, so after a restart nothing but
    // the end of its loading can tell the interface that the kept session is there.
    await providers.tokenSeconds(3600);
    bus = startSessionBus({ keyring: true });
    portal = await startPortal();
    await providers.addUser(user);
    workspace = mkdtempSync(join(tmpdir(), "vellora-accounts-cloud-"));
    app = await startApp({ profile, env: env() });
    await signInWithPassword(app.browser, user.email, user.password);
  });

  after(async () => {
    await closeApp(app);
    providers?.stop();
    bus?.stop();
    portal?.stop();
    if (workspace) rmSync(workspace, { recursive: true, force: true });
  });

  test("a server that answers web pages gives a readable failure everywhere", async () => {
    const { browser } = app;
    await (await browser.$(cloudSection)).waitForDisplayed(slow);

    await (await browser.$('button[aria-label="Settings"]')).click();
    const field = await browser.$("#srv-url");
    await field.waitForDisplayed({ timeout: 20000 });
    await field.clearValue();
    await field.setValue(portal.url);
    await clickButton(browser, "Test");
    const failure = await browser.$('[role="dialog"] [role="alert"]');
    await failure.waitForDisplayed(slow);
    assert.equal((await failure.getProperty("textContent")).trim(), "Unexpected server reply");
    await screenshot(browser, "accounts-cloud-portal-settings-test");
    await clickButton(browser, "Save");

    const box = `${cloudSection}//*[@role="alert"]`;
    await waitFor(async () => (await textOf(browser, box)) === "Unexpected server reply", { ...slow, what: "the failed list" });
    await (await browser.$('button[aria-label="Refresh cloud projects"]')).click();
    await waitFor(async () => (await textOf(browser, box)) === "Unexpected server reply", { ...slow, what: "the second try" });
    assert.equal(await (await browser.$("//button[normalize-space(.)='Try again']")).isExisting(), false, "no screen failed");
    await screenshot(browser, "accounts-cloud-portal-home");

    // Opening a linked project compares it with the server's list.
    await openFolder(app, projectFolder("Linked", { linked: true }));
    await waitFor(async () => (await (await browser.$(syncButton)).getAttribute("data-status")) === "error", {
      ...slow,
      what: "the comparison with the server",
    });
    assert.equal(await tooltipOf(browser, syncButton), "Sync failed: Unexpected server reply");
    await screenshot(browser, "accounts-cloud-portal-sync");
  });

  test("after a restart the cloud section and the Sync button come with the user button", async () => {
    await app.browser.execute((url) => {
      localStorage.setItem("vellora.cloud", JSON.stringify({ serverUrl: url, compileMode: "auto", autoSync: false }));
    }, providers.serverUrl);
    await app.stop();

    app = await startApp({ profile, env: env() });
    const { browser } = app;
    await signedIn(browser);
    await (await browser.$(cloudSection)).waitForDisplayed(slow);
    await waitFor(async () => (await textOf(browser, cloudSection))?.includes("No projects in the cloud yet."), {
      ...slow,
      what: "the cloud list",
    });
    await screenshot(browser, "accounts-cloud-after-restart");
    await openFolder(app, projectFolder("Draft"));
    await (await browser.$(`${syncButton}[aria-label="Sync"]`)).waitForDisplayed(slow);
  });
});
