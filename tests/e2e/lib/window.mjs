// The window in end-to-end tests: its size, and the window manager's close request.
import { execFile } from "node:child_process";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { waitFor } from "./app.mjs";

const closeRequestScript = fileURLToPath(new URL("./close_request.py", import.meta.url));

/** What a window manager sends when the window's close button is pressed; resolves once sent. */
export async function windowManagerClose() {
  await promisify(execFile)("python3", [closeRequestScript, "Vellora"]);
}

/** Sets the window's inner size (the window has no frame under the test display) and waits for
 * the page to see it. */
export async function resizeWindow(browser, width, height) {
  await browser.setWindowSize(width, height);
  await waitFor(async () => (await browser.execute(() => [innerWidth, innerHeight])).join() === `${width},${height}`, {
    what: `the window at ${width}×${height}`,
  });
}
