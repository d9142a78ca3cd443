// Helpers for the specs that sync a project with the compile-and-storage stand-in: two signed-in
// devices, the toolbar's sync button with its state and tooltip, a saved edit (which arms the
// automatic upload), the automatic sync setting, and Home's cloud and recent lists.
import { clickButton, closeApp, createProfile, startApp, typeOnNewLine, waitFor } from "./app.mjs";
import { setServerAddress, signInWithPassword, startProviders, startSessionBus } from "./accounts.mjs";

export const syncButton = '[data-testid="sync-button"]';

/** The sync button's state (`status` of the store's sync record), or null while it is not shown. */
export async function syncStatus(browser) {
  const button = await browser.$(syncButton);
  return (await button.isExisting()) ? button.getAttribute("data-status") : null;
}

/** Waits for the sync button to show `status`; a timeout names the state it showed instead. */
export async function waitForSyncStatus(browser, status, what, timeout = 60000) {
  let seen;
  await waitFor(async () => (seen = await syncStatus(browser)) === status, { timeout, what }).catch((failure) => {
    throw new Error(`${failure.message}: the sync button says ${seen}`);
  });
}

/** The text of the tooltip that hovering over `selector` shows. The pointer leaves for the
 * window's corner first: one resting on the element already (after a click) would not enter it. */
export async function tooltipOf(browser, selector) {
  await browser.action("pointer").move({ x: 1, y: 1 }).perform();
  await (await browser.$(selector)).moveTo();
  const tip = await browser.$('[role="tooltip"]');
  await tip.waitForDisplayed({ timeout: 20000 });
  return (await tip.getProperty("textContent")).trim();
}

/** Ticks or clears "Sync automatically" in Settings. */
export async function setAutoSync(browser, on) {
  await (await browser.$('button[aria-label="Settings"]')).click();
  const box = await browser.$("//label[contains(., 'Sync automatically')]//input[@type='checkbox']");
  await box.waitForDisplayed({ timeout: 20000 });
  if ((await box.isSelected()) !== on) await box.click();
  await clickButton(browser, "Save");
}

/** Appends a line at the end of the open file and saves it with Control+S. */
export async function appendAndSave(browser, text) {
  await typeOnNewLine(browser, text);
  await browser.keys(["Control", "s"]);
  await browser.keys(["Control"]);
  await waitFor(async () => !(await (await browser.$('[data-testid="unsaved-mark"]')).isExisting()), { what: "the save" });
}

/**
 * Two devices of the program, each with a profile of its own, signed in as `user` to the
 * identity provider's stand-in and set to the one compile-and-storage stand-in. `stop()` ends
 * both devices (those still running), the stand-ins and the session bus.
 */
export async function startTwoDevices(user) {
  const providers = await startProviders();
  const bus = startSessionBus({ keyring: false });
  await providers.addUser(user);
  const env = { ...providers.env, ...bus.env };
  const devices = { providers, env, deviceA: undefined, deviceB: undefined };
  devices.deviceA = await startApp({ profile: createProfile(), env });
  devices.deviceB = await startApp({ profile: createProfile(), env });
  for (const device of [devices.deviceA, devices.deviceB]) await signIn(device.browser, user, providers);
  devices.stop = async () => {
    await providers.releaseStorage().catch(() => {});
    await closeApp(devices.deviceA);
    await closeApp(devices.deviceB);
    providers.stop();
    bus.stop();
  };
  return devices;
}

/** Signs a device in as `user` and sets its server address to the stand-in of `providers`. */
export async function signIn(browser, user, providers) {
  await signInWithPassword(browser, user.email, user.password);
  await setServerAddress(browser, providers.serverUrl);
}

/** Clicks the project named `name` in Home's cloud list, once the list has been asked again. */
export async function clickCloudProject(browser, name) {
  await (await browser.$('button[aria-label="Refresh cloud projects"]')).click();
  const item = await browser.$(`//section[@aria-labelledby="cloud-heading"]//button[contains(., ${JSON.stringify(name)})]`);
  await item.waitForClickable({ timeout: 60000 });
  await item.click();
}

/** The row of the project named `name` in Home's recent list, once it can be clicked. */
export async function recentRow(browser, name) {
  const row = await browser.$(`//section[@aria-labelledby="recent-heading"]//button[contains(., ${JSON.stringify(name)})]`);
  await row.waitForClickable({ timeout: 60000 });
  return row;
}
