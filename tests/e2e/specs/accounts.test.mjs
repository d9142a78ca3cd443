// Accounts on the real program against a stand-in of the identity provider: a build without a
// key shows no account control; with one, the user signs in with a password in the provider's
// own modal, the server then receives the session token, the sign-in survives a restart (the
// client token lives in a real Secret Service), sign-out forgets it; Google sign-in returns
// through a second start with the deep link; without a secret store the sign-in lasts one run.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { answerDialogs, closeApp, createProfile, screenshot, secondStart, startApp, waitFor } from "../lib/app.mjs";
import {
  accountArea,
  recordBrowser,
  signedIn,
  signedOutControls,
  signInWithPassword,
  startProviders,
  startSessionBus,
  userButton,
} from "../lib/accounts.mjs";

/** The provider's client that a client token (a JWT, "Bearer " or not) names, or null. */
function clientOf(authorization) {
  const payload = authorization.replace(/^Bearer /, "").split(".")[1];
  if (!payload) return null;
  return JSON.parse(Buffer.from(payload, "base64url").toString("utf8")).id ?? null;
}

async function signOut(browser) {
  await (await browser.$(userButton)).click();
  const action = await browser.$(".cl-userButtonPopoverActionButton__signOut");
  await action.waitForClickable({ timeout: 20000 });
  await action.click();
  await signedOutControls(browser);
}

describe("a build without a publishable key", () => {
  test("shows no account control", async () => {
    const app = await startApp();
    try {
      const { browser } = app;
      await (await browser.$('button[aria-label="Settings"]')).waitForDisplayed({ timeout: 20000 });
      assert.equal(await (await browser.$(accountArea)).isExisting(), false);
      assert.equal(await browser.execute(() => window.__VELLORA_PUBLISHABLE_KEY__ ?? null), null);
    } finally {
      await closeApp(app);
    }
  });
});

describe("accounts with the identity provider's stand-in", () => {
  let providers;
  let bus;
  let project;

  before(async () => {
    providers = await startProviders();
    bus = startSessionBus({ keyring: true });
    project = mkdtempSync(join(tmpdir(), "vellora-accounts-project-"));
    writeFileSync(join(project, "main.tex"), "\\documentclass{article}\\begin{document}Bonjour.\\end{document}\n");
  });

  after(() => {
    providers?.stop();
    bus?.stop();
    if (project) rmSync(project, { recursive: true, force: true });
  });

  const env = () => ({ ...providers.env, ...bus.env });

  test("password sign-in, the server gets the session token, the sign-in outlasts a restart, sign-out ends it", async () => {
    await providers.addUser({ email: "amina@example.test", username: "amina", password: "correct horse 1" });
    const profile = createProfile();
    let app = await startApp({ profile, env: env() });
    try {
      let { browser } = app;
      await signedOutControls(browser);
      await screenshot(browser, "accounts-toolbar-signed-out");
      await signInWithPassword(browser, "amina@example.test", "correct horse 1", "accounts-desktop-sign-in-modal");
      await screenshot(browser, "accounts-toolbar-signed-in");

      // The client token went to the secret store, not to the web view's storage.
      assert.equal(await browser.execute(() => localStorage.getItem("vellora.clerk.client-jwt")), null);
      const nativeRequests = (await providers.requests()).filter((r) => r.path.startsWith("/v1/"));
      assert.ok(nativeRequests.every((r) => r.native), "every provider request is marked native");

      // A compilation on the server carries the session token of the signed-in user.
      await browser.execute((url) => {
        localStorage.setItem("vellora.cloud", JSON.stringify({ serverUrl: url, compileMode: "server", autoSync: false }));
      }, providers.serverUrl);
      await app.stop();
      app = await startApp({ profile, env: env() });
      browser = app.browser;
      await signedIn(browser);
      answerDialogs(profile, project);
      await (await browser.$("//button[contains(., 'Open folder')]")).click();
      const compile = await browser.$("//header//button[contains(., 'Compile')]");
      await compile.waitForEnabled({ timeout: 30000 });
      await compile.click();
      // Home's cloud list may have called the server first, with a token of its own.
      const compiled = async () => (await providers.storageRequests()).find((r) => r.path === "/v1/compile");
      await waitFor(async () => (await compiled()) !== undefined, { timeout: 120000, what: "the compilation on the server" });
      const token = (await compiled()).headers.authorization?.slice("Bearer ".length) ?? "";
      const verdict = await providers.verify(token);
      assert.equal(verdict.valid, true, JSON.stringify(verdict));
      await (await browser.$("//header//*[contains(., 'OK')]")).waitForExist({ timeout: 120000 }).catch(() => {});

      await signOut(browser);
      const signOutCall = (await providers.requests()).find((r) => r.method === "DELETE" && r.path === "/v1/client/sessions");
      assert.ok(signOutCall, "the provider was told");
      await app.stop();
      app = await startApp({ profile, env: env() });
      await signedOutControls(app.browser);
      // The signed-out provider client may hand this device a new client with no session, but the
      // token of the client that signed out is gone.
      const lastClientRead = (await providers.requests()).filter((r) => r.path === "/v1/client").at(-1);
      const signedOutClient = clientOf(signOutCall.authorization);
      assert.ok(signedOutClient, "the sign-out named its client");
      assert.notEqual(clientOf(lastClientRead.authorization), signedOutClient, "no token of the signed-out client is left");
    } finally {
      await closeApp(app);
    }
  });

  test("sign-out forgets the client token also when the provider cannot be reached", async () => {
    await providers.addUser({ email: "omar@example.test", username: "omar", password: "correct horse 2" });
    const profile = createProfile();
    let app = await startApp({ profile, env: env() });
    try {
      await signedOutControls(app.browser);
      await signInWithPassword(app.browser, "omar", "correct horse 2");
      await providers.fail({ path: "/v1/client/sessions", method: "DELETE", status: 0, times: 10 });
      await signOut(app.browser).catch(async (e) => {
        console.log(app.driverLog());
        throw e;
      });
      await app.stop();
      app = await startApp({ profile, env: env() });
      await signedOutControls(app.browser);
    } finally {
      await closeApp(app);
    }
  });

  test("Google sign-in returns through a second start with the deep link", async () => {
    await providers.addUser({ email: "sara@example.test", username: "sara", password: "correct horse 3" });
    const profile = createProfile();
    const opened = recordBrowser(profile);
    const app = await startApp({ profile, env: env() });
    try {
      const { browser } = app;
      await signedOutControls(browser);

      // An account the provider knows: the return link signs in.
      await (await browser.$(`${accountArea}//button[contains(., 'Google')]`)).click();
      await (await browser.$('button[aria-label="Cancel Google sign-in"]')).waitForDisplayed({ timeout: 20000 });
      await waitFor(() => opened().length === 1, { what: "the browser to be opened" });
      assert.match(opened()[0], /^https:\/\/accounts\.google\.stand-in\.test\//);
      await screenshot(browser, "accounts-google-waiting");
      const { nonce } = await providers.finishGoogle({ email: "sara@example.test" });
      const second = await secondStart(profile, [`vellora://oauth-callback?rotating_token_nonce=${nonce}`]);
      assert.equal(second.code, 0);
      await signedIn(browser);
      await signOut(browser);

      // A Google account without a user: the sign-up asks for a username, proposed from the address.
      await (await browser.$(`${accountArea}//button[contains(., 'Google')]`)).click();
      await waitFor(() => opened().length === 2, { what: "the browser to be opened again" });
      const fresh = await providers.finishGoogle({ email: "Nour.Haddad+tex@example.test", first_name: "Nour" });
      await secondStart(profile, [`vellora://oauth-callback?rotating_token_nonce=${fresh.nonce}`]);
      const username = await browser.$('//div[@role="dialog"]//label[contains(., "Username")]//input');
      await username.waitForDisplayed({ timeout: 30000 });
      assert.equal(await username.getValue(), "nour_haddad_tex");
      await screenshot(browser, "accounts-finish-sign-up-dialog");
      await (await browser.$('//div[@role="dialog"]//button[normalize-space(.)="Create account"]')).click();
      await signedIn(browser);
    } finally {
      await closeApp(app);
    }
  });
});

describe("accounts without a secret store", () => {
  let providers;
  let bus;

  before(async () => {
    providers = await startProviders();
    bus = startSessionBus({ keyring: false });
  });

  after(() => {
    providers?.stop();
    bus?.stop();
  });

  test("keeps the sign-in for this run only, and says so once", async () => {
    await providers.addUser({ email: "lina@example.test", username: "lina", password: "correct horse 4" });
    const profile = createProfile();
    const env = { ...providers.env, ...bus.env };
    let app = await startApp({ profile, env });
    try {
      const { browser } = app;
      await signedOutControls(browser);
      await signInWithPassword(browser, "lina", "correct horse 4");
      const notice = await browser.$(`${accountArea}//*[@role="status"]`);
      await notice.waitForDisplayed({ timeout: 20000 });
      assert.match(await notice.getProperty("textContent"), /No secret store: signed in until Vellora closes/);
      await screenshot(browser, "accounts-memory-only-notice");
      await app.stop();
      app = await startApp({ profile, env });
      await signedOutControls(app.browser);
    } finally {
      await closeApp(app);
    }
  });
});
