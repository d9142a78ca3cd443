// The phone's own sign-in dialog and account menu on the real program, the window told it is a
// phone (a phone's user agent), against the identity provider's stand-in: a sign-up confirmed
// with an e-mail code, sign-out from the account menu, a sign-in whose second step is an e-mail
// code, and an account without a password signing in with a code.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { closeApp, createProfile, screenshot, startApp } from "../lib/app.mjs";
import { startProviders, startSessionBus } from "../lib/accounts.mjs";

const phone = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile";
const accountArea = '//*[@data-testid="account-area"]';
const dialog = '//div[@role="dialog"]';

async function field(browser, label) {
  const input = await browser.$(`${dialog}//label[normalize-space(text())=${JSON.stringify(label)}]//input`);
  await input.waitForDisplayed({ timeout: 20000 });
  return input;
}

async function press(browser, text) {
  const button = await browser.$(`${dialog}//button[not(@role="tab") and normalize-space(.)=${JSON.stringify(text)}]`);
  await button.waitForClickable({ timeout: 20000 });
  await button.click();
}

async function openSignIn(browser) {
  const button = await browser.$(`${accountArea}//button[contains(., 'Sign in')]`);
  await button.waitForDisplayed({ timeout: 60000 });
  await button.click();
  await (await browser.$(dialog)).waitForDisplayed({ timeout: 20000 });
}

async function enterCode(browser, code) {
  const input = await browser.$(`${dialog}//input[@aria-label="Code"]`);
  await input.waitForDisplayed({ timeout: 20000 });
  await input.setValue(code);
}

async function accountMenuShows(browser, name) {
  const button = await browser.$('button[aria-label="Account"]');
  await button.waitForDisplayed({ timeout: 60000 });
  await button.click();
  const menu = await browser.$('[role="menu"]');
  await menu.waitForDisplayed({ timeout: 20000 });
  assert.match(await menu.getProperty("textContent"), new RegExp(name));
  return menu;
}

describe("the phone's sign-in screens", () => {
  let providers;
  let bus;
  let app;

  before(async () => {
    providers = await startProviders();
    bus = startSessionBus({ keyring: true });
    app = await startApp({
      profile: createProfile(),
      env: { ...providers.env, ...bus.env, VELLORA_AUTOMATION_USER_AGENT: phone },
    });
  });

  after(async () => {
    await closeApp(app);
    providers?.stop();
    bus?.stop();
  });

  test("signs up with an e-mail code and signs out from the account menu", async () => {
    const { browser } = app;
    await openSignIn(browser);
    await screenshot(browser, "accounts-phone-sign-in-dialog");
    await (await browser.$(`${dialog}//button[@role="tab" and normalize-space(.)="Sign up"]`)).click();
    await (await field(browser, "Email")).setValue("yacine@example.test");
    await (await field(browser, "Username")).setValue("yacine");
    await (await field(browser, "Password (8+ characters)")).setValue("correct horse 5");
    await screenshot(browser, "accounts-phone-sign-up-dialog");
    await press(browser, "Create account");
    await enterCode(browser, await providers.codeFor("yacine@example.test"));
    await screenshot(browser, "accounts-phone-code-step");
    await press(browser, "Verify");

    const menu = await accountMenuShows(browser, "yacine");
    assert.match(await menu.getProperty("textContent"), /yacine@example\.test/);
    await screenshot(browser, "accounts-phone-account-menu");
    await (await menu.$('button[role="menuitem"]')).click();
    await (await browser.$(`${accountArea}//button[contains(., 'Sign in')]`)).waitForDisplayed({ timeout: 30000 });
  });

  test("signs in with a password and an e-mail code as second step", async () => {
    const { browser } = app;
    await providers.addUser({ email: "rania@example.test", username: "rania", password: "correct horse 6", second_factor: true });
    await openSignIn(browser);
    await (await field(browser, "Email or username")).setValue("rania");
    await (await field(browser, "Password")).setValue("correct horse 6");
    await press(browser, "Sign in");
    const step = await browser.$(`${dialog}//p[contains(., "Enter the code sent to r")]`);
    await step.waitForDisplayed({ timeout: 20000 });
    await enterCode(browser, "000000");
    await press(browser, "Verify");
    const error = await browser.$(`${dialog}//*[@role="alert"]`);
    await error.waitForDisplayed({ timeout: 20000 });
    assert.match(await error.getProperty("textContent"), /Incorrect code/);
    await screenshot(browser, "accounts-phone-code-error");
    await enterCode(browser, await providers.codeFor("rania@example.test"));
    await press(browser, "Verify");
    const menu = await accountMenuShows(browser, "rania");
    await (await menu.$('button[role="menuitem"]')).click();
  });

  test("an account without a password signs in with an e-mail code", async () => {
    const { browser } = app;
    await providers.addUser({ email: "hiba@example.test", username: "hiba" });
    await openSignIn(browser);
    await (await field(browser, "Email or username")).setValue("hiba@example.test");
    await (await field(browser, "Password")).setValue("anything");
    await press(browser, "Sign in");
    await enterCode(browser, await providers.codeFor("hiba@example.test"));
    await press(browser, "Verify");
    await accountMenuShows(browser, "hiba");
  });
});
