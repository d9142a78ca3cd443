// Helpers for the specs that sync a project with the compile-and-storage stand-in: the toolbar's
// sync button and its state, and a saved edit (which arms the automatic upload).
import { typeOnNewLine, waitFor } from "./app.mjs";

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

/** Appends a line at the end of the open file and saves it with Control+S. */
export async function appendAndSave(browser, text) {
  await typeOnNewLine(browser, text);
  await browser.keys(["Control", "s"]);
  await browser.keys(["Control"]);
  await waitFor(async () => !(await (await browser.$('[data-testid="unsaved-mark"]')).isExisting()), { what: "the save" });
}
