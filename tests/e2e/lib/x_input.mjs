// A person's keys and clicks and a window manager's close request for the program's window,
// through one helper process (x_input.py) started before the test makes the machine busy: on a
// busy machine, starting a program for each would take seconds.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { waitFor } from "./app.mjs";

const script = fileURLToPath(new URL("./x_input.py", import.meta.url));

/** Starts the helper for the window named `name`; `stop()` ends it. */
export function startXInput(name = "Vellora") {
  const child = spawn("python3", [script, "serve", name], { stdio: ["pipe", "pipe", "inherit"] });
  const replies = createInterface({ input: child.stdout });
  const waiting = [];
  replies.on("line", (line) => waiting.shift()?.resolve(JSON.parse(line)));
  child.on("exit", (code) => {
    for (const call of waiting.splice(0)) call.reject(new Error(`x_input.py ended (${code})`));
  });
  const ask = (command) =>
    new Promise((resolve, reject) => {
      waiting.push({ resolve, reject });
      child.stdin.write(`${JSON.stringify(command)}\n`);
    });
  const done = (what) => (answer) => {
    if (answer === false) throw new Error(`no window to ${what}`);
  };
  return {
    /** Types `text` into the window as real key presses. */
    type: (text) => ask({ type: text }).then(done("type into")),
    /** Presses the key named `key` ("Escape", "Return") on the program's question on screen. */
    press: (key) => ask({ press: key }).then(done("press a key on")),
    /** Presses each chord of X key names joined by "+" ("Control_L+End"). */
    keys: (...chords) => ask({ keys: chords }).then(done("press keys in")),
    /** Moves the pointer to `x`, `y` of the window. */
    point: (x, y) => ask({ point: [x, y] }).then(done("point into")),
    /** Types `before` (a key every `gap` ms), waits `wait` ms, clicks the first button at `x`, `y` of
     * the window (pressed and released back to back, as a touchpad's tap), presses the chords of
     * `afterKeys` ("Control_L+v") at once, and types `after`, at the same pace. */
    click: ({ x, y, before = "", after = "", afterKeys = [], gap = 0, wait = 0 }) =>
      ask({ click: [x, y], before, after, after_keys: afterKeys, gap, wait }).then(done("click into")),
    /** A window manager's close request, with keys typed just before it (a key every `gap` ms, then
     * `wait` ms) and at once after it. */
    close: ({ before = "", after = "", gap = 0, wait = 0 } = {}) =>
      ask({ close: true, before, after, gap, wait }).then(done("close")),
    /** The key codes of the keys named (X key names) in the keyboard layout of the moment. */
    codes: (...names) => ask({ codes: names }),
    /** Types `strokes` (each a list of key codes: modifiers, then the key) as a quick typist does:
     * a pseudo-random 0 to `gap` ms apart (the same for the same `seed`), a plain key released only
     * once the next is down. */
    strokes: (strokes, { gap = 10, seed = 1 } = {}) => ask({ strokes, gap, seed }).then(done("type into")),
    /** Moves the pointer to each `[x, y]` of the window in turn and puts `button` down (`down`
     * true) or up there; button 0 only moves. */
    buttons: (...steps) => ask({ buttons: steps.map(({ x, y, button = 0, down = false }) => [x, y, button, down]) }).then(done("point into")),
    /** How many top-level windows carry the name: more than one while a question shows. */
    windows: () => ask({ windows: true }),
    stop: () => child.stdin.end(),
  };
}

/**
 * The page's places in the window, for clicks through `x` (a helper of `startXInput`): the pointer
 * put at a known place of the window tells where the page's point 0, 0 lies. `placeOf(selector)`
 * is the middle of the element `selector` names; `place({x, y})` a point of the page.
 */
export async function pagePlaces(browser, x) {
  await browser.execute(() => {
    window.addEventListener("mousemove", (event) => (window.__lastMove = [event.clientX, event.clientY]), true);
  });
  /** Where the page has the pointer once it is put at `left`, `top` of the window. */
  const moveTo = async (left, top) => {
    await browser.execute(() => (window.__lastMove = null));
    await x.point(left, top);
    let moved = null;
    await waitFor(async () => (moved = await browser.execute(() => window.__lastMove ?? null)) !== null, { what: "the pointer" });
    return moved;
  };
  // The web view may pass on a move of its own making first, at a place it had known before (3 of
  // 30 runs read the pointer 1,066 px to the right so): two places must lie as far apart in the
  // page as in the window.
  let origin = null;
  for (let tries = 0; !origin; tries++) {
    if (tries === 5) throw new Error("the page never had the pointer where it was put");
    const first = await moveTo(200, 300);
    const second = await moveTo(260, 350);
    if (second[0] - first[0] === 60 && second[1] - first[1] === 50) origin = { x: 260 - second[0], y: 350 - second[1] };
  }
  const place = ({ x: left, y: top }) => ({ x: Math.round(origin.x + left), y: Math.round(origin.y + top) });
  return {
    place,
    async placeOf(selector) {
      const element = await browser.$(selector);
      await element.waitForDisplayed({ timeout: 20000 });
      const box = await browser.execute((el) => el.getBoundingClientRect().toJSON(), element);
      return place({ x: box.x + box.width / 2, y: box.y + box.height / 2 });
    },
  };
}
