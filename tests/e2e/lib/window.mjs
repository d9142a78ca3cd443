// The window's size in end-to-end tests.
import { waitFor } from "./app.mjs";

/** Sets the window's inner size (the window has no frame under the test display) and waits for
 * the page to see it. */
export async function resizeWindow(browser, width, height) {
  await browser.setWindowSize(width, height);
  await waitFor(async () => (await browser.execute(() => [innerWidth, innerHeight])).join() === `${width},${height}`, {
    what: `the window at ${width}×${height}`,
  });
}
