// Keys held down in the real window, as a person holds them: the key goes down on the X display
// (hold_key.py) and the X server's own key repeat sends the page its auto-repeat presses, which
// WebDriver's key actions cannot send. The page notes where the editor's cursor stands after each
// press, so a test reads the whole run however fast the presses came.
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { waitFor } from "./app.mjs";

const holdScript = fileURLToPath(new URL("./hold_key.py", import.meta.url));

/** Runs in the page: the line index and offset of the selection's head in the editor, read from
 * the page's own selection. */
function selectionHead() {
  const lines = [...document.querySelectorAll(".cm-content .cm-line")];
  const s = window.getSelection();
  const element = s.focusNode.nodeType === Node.ELEMENT_NODE ? s.focusNode : s.focusNode.parentElement;
  const line = element.closest(".cm-line");
  const range = document.createRange();
  range.setStart(line, 0);
  range.setEnd(s.focusNode, s.focusOffset);
  return { line: lines.indexOf(line), pos: range.toString().length };
}

/** Line index and offset of the caret in the editor. */
export const caret = (browser) => browser.execute(`return (${selectionHead})();`);

/** Starts noting, in the page, where the caret stands after each key press ({ line, pos, repeat })
 * and each key release ({ up: true }). Bubbling listeners on the window run after the editor has
 * handled the key. */
async function startNotingCarets(browser) {
  await browser.execute(`
    window.__heldKeyLog = [];
    if (!window.__heldKeyNoting) {
      window.__heldKeyNoting = true;
      const selectionHead = ${selectionHead};
      window.addEventListener("keydown", (event) => window.__heldKeyLog.push({ ...selectionHead(), repeat: event.repeat }));
      window.addEventListener("keyup", () => window.__heldKeyLog.push({ up: true }));
    }
  `);
}

const notedCarets = (browser) => browser.execute(() => window.__heldKeyLog);

/**
 * Holds the key `keysym` (an X key name: "Left", "Right") in the window until `enough(carets)` is
 * true of the cursor places noted so far (one { line, pos, repeat } per press, the first press
 * not a repeat), then lets it go; resolves with every place noted once the release has reached
 * the page.
 */
export async function holdKey(browser, keysym, enough, what) {
  await startNotingCarets(browser);
  const holder = spawn("python3", [holdScript, "Vellora", keysym], { stdio: ["pipe", "pipe", "inherit"] });
  const ended = new Promise((resolve) => holder.on("exit", resolve));
  const down = await new Promise((resolve) => {
    holder.stdout.once("data", (data) => resolve(String(data).startsWith("down")));
    holder.on("exit", () => resolve(false));
  });
  if (!down) throw new Error(`could not hold ${keysym} down in the window`);
  try {
    // Waiting for the page, not measuring it: a busy machine may take long to catch up.
    await waitFor(async () => enough(await notedCarets(browser)), { timeout: 120000, what });
  } finally {
    holder.stdin.end("\n");
    await ended;
  }
  await waitFor(async () => (await notedCarets(browser)).some((entry) => entry.up), { what: `${keysym} to be let go` });
  return (await notedCarets(browser)).filter((entry) => !entry.up);
}

const samePlace = (a, b) => a.line === b.line && a.pos === b.pos;

/** Whether the last `count` presses all left the cursor at `place`. */
export function stayedAt(carets, place, count = 5) {
  const last = carets.slice(-count);
  return last.length === count && last.every((caret) => samePlace(caret, place));
}

/** Where `count` presses of a key held along `path` leave the cursor: the path's places in order,
 * then its last place again and again (a held key stops at the document's end). */
export function heldRun(path, count) {
  return Array.from({ length: count }, (_, n) => path[Math.min(n, path.length - 1)]);
}

/** Whether a held run along `path` is over: the presses so far have left the run, or have
 * stayed at its last place. */
export function runSettled(carets, path) {
  const expected = heldRun(path, carets.length);
  return carets.some((caret, n) => !samePlace(caret, expected[n])) || stayedAt(carets, path[path.length - 1]);
}

/** Places as one text ("2:0 2:1 …"), for assertions that print readably. */
export const placesText = (carets) => carets.map(({ line, pos }) => `${line}:${pos}`).join(" ");

/** Every cursor place after `from` in the text of `lines`, one character at a time in the text's
 * order (`forward`) or against it, up to the text's end or start. */
export function placesFrom(lines, from, forward) {
  const places = [];
  let { line, pos } = from;
  for (;;) {
    if (forward) {
      if (pos < lines[line].length) pos++;
      else if (line + 1 < lines.length) [line, pos] = [line + 1, 0];
      else return places;
    } else if (pos > 0) pos--;
    else if (line > 0) [line, pos] = [line - 1, lines[line - 1].length];
    else return places;
    places.push({ line, pos });
  }
}
