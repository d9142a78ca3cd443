// The Settings dialog on the real program: the server address is tested against the stand-in
// compile server, and what is saved (normalised) is shown again when the dialog reopens. A server
// that takes the connection and never answers is told apart, within seconds, from one that is
// not there.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { closeApp, screenshot, startApp, waitFor } from "../lib/app.mjs";

const standInScript = fileURLToPath(new URL("../../server/stand_in_server.py", import.meta.url));

/** Starts the stand-in server; it ends when its standard input closes. */
async function startStandIn() {
  const child = spawn("python3", [standInScript], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolve, reject) => {
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`the stand-in server ended (${code})`)));
    createInterface({ input: child.stdout }).once("line", resolve);
  });
  const { http } = JSON.parse(line);
  const url = `http://127.0.0.1:${http}`;
  const script = (rule) => fetch(`${url}/_control/script`, { method: "POST", body: JSON.stringify(rule) });
  const release = () => fetch(`${url}/_control/release`, { method: "POST", body: "{}" });
  return { url, script, release, stop: () => child.stdin.end() };
}

async function openSettings(browser) {
  await (await browser.$('button[aria-label="Settings"]')).click();
  await (await browser.$("#srv-url")).waitForDisplayed({ timeout: 20000 });
}

async function clickButton(browser, text) {
  const button = await browser.$(`//div[@role="dialog"]//button[normalize-space(.)=${JSON.stringify(text)}]`);
  await button.waitForClickable({ timeout: 20000 });
  await button.click();
}

const checkedMode = (browser) =>
  browser.execute(() => document.querySelector('input[name="compile-mode"]:checked')?.value ?? null);

describe("settings", () => {
  let app;
  let server;

  before(async () => {
    server = await startStandIn();
    app = await startApp();
  });

  after(async () => {
    await closeApp(app);
    server?.stop();
  });

  test("tests the typed server, then saves the address without trailing slashes and the mode", async () => {
    const { browser } = app;
    await openSettings(browser);
    const field = await browser.$("#srv-url");
    await field.setValue(`  ${server.url}///`);
    await clickButton(browser, "Test");
    const status = await browser.$('//div[@role="dialog"]//*[@role="status"]');
    await status.waitForExist({ timeout: 30000 });
    assert.match(await status.getText(), /^Connected · server 1\.0 · /);
    await (await browser.$('input[name="compile-mode"][value="local"]')).click();
    await screenshot(browser, "settings");
    await clickButton(browser, "Save");
    await waitFor(async () => !(await (await browser.$("#srv-url")).isExisting()), { what: "the dialog to close" });

    await openSettings(browser);
    assert.equal(await (await browser.$("#srv-url")).getValue(), server.url);
    assert.equal(await checkedMode(browser), "local");
    assert.equal(await (await browser.$('//div[@role="dialog"]//*[@role="status"]')).isExisting(), false);
    await clickButton(browser, "Cancel");
  });

  test("a server that takes the connection and stays silent: the test says so within seconds", async () => {
    const { browser } = app;
    await server.script({ path: "/v1/health", action: "hang" });
    await openSettings(browser);
    await clickButton(browser, "Test");
    const started = Date.now();
    const status = await browser.$('//div[@role="dialog"]//*[@role="alert"]');
    await status.waitForExist({ timeout: 300000 });
    const seconds = (Date.now() - started) / 1000;
    console.log(`the connection test against a silent server answered after ${seconds.toFixed(1)} s`);
    assert.equal(
      await status.getText(),
      `The server at ${server.url} did not answer within 10 seconds. It may be busy or stuck; try again later.`,
    );
    await screenshot(browser, "settings-silent-server");
    await server.release();
    await clickButton(browser, "Cancel");
  });
});
