// The end-to-end harness: starts the real `vellora` executable with a fresh per-user profile,
// drives it through WebKitWebDriver, and offers helpers to call the bridge and take screenshots.
// The display comes from the caller (scripts/test.d/e2e.sh runs everything under xvfb-run).
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, chmodSync, existsSync, rmSync, appendFileSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { remote } from "webdriverio";

const repoRoot = resolve(import.meta.dirname, "../../..");

/** The executable under test: $VELLORA_BIN, else the release build. */
export const velloraBinary = process.env.VELLORA_BIN ?? join(repoRoot, "build/release/vellora");

/** Where screenshots go: $VELLORA_E2E_ARTIFACTS, else build/e2e-artifacts. */
export const artifactsDir = process.env.VELLORA_E2E_ARTIFACTS ?? join(repoRoot, "build/e2e-artifacts");

const identifier = "com.corvane.vellora";

/**
 * How many times longer than written any wait for something that should happen may take: the
 * machine may be slow and busy (a CI runner on two cores, with other specs beside), and a wait
 * that is met costs nothing extra. $VELLORA_E2E_PATIENCE (at least 1), else 3.
 */
export const patience = Math.max(1, Number(process.env.VELLORA_E2E_PATIENCE) || 3);

/**
 * A fresh per-user profile: its own HOME, XDG data/config/cache folders and runtime folder (so
 * the single-instance socket and the web view's storage belong to this test alone).
 */
export function createProfile() {
  const root = mkdtempSync(join(tmpdir(), "vellora-e2e-"));
  const profile = {
    root,
    home: join(root, "home"),
    data: join(root, "data"),
    config: join(root, "config"),
    cache: join(root, "cache"),
    runtime: join(root, "runtime"),
    answers: join(root, "dialog-answers.jsonl"),
    asked: join(root, "dialog-questions.jsonl"),
  };
  for (const dir of [profile.home, profile.data, profile.config, profile.cache, profile.runtime]) mkdirSync(dir, { recursive: true });
  chmodSync(profile.runtime, 0o700);
  writeFileSync(profile.answers, "");
  profile.appDataDir = join(profile.data, identifier);
  profile.socket = join(profile.runtime, `${identifier}.sock`);
  profile.lock = join(profile.runtime, `${identifier}.lock`);
  // The web view's helper processes may still be writing their caches as the program ends:
  // retry, and never let clean-up fail a test.
  profile.remove = () => {
    try {
      rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (error) {
      console.log(`could not remove ${root}: ${error.message}`);
    }
  };
  return profile;
}

/** The environment of the program for a profile, with the automation switch on. */
export function profileEnv(profile, extra = {}) {
  return {
    ...process.env,
    HOME: profile.home,
    XDG_DATA_HOME: profile.data,
    XDG_CONFIG_HOME: profile.config,
    XDG_CACHE_HOME: profile.cache,
    XDG_RUNTIME_DIR: profile.runtime,
    VELLORA_AUTOMATION: "1",
    VELLORA_AUTOMATION_ANSWERS: profile.answers,
    VELLORA_AUTOMATION_ASKED: profile.asked,
    ...extra,
  };
}

async function freePort() {
  return await new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

async function waitFor(check, { timeout = 15000, interval = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeout * patience;
  while (Date.now() < deadline) {
    if (await check()) return;
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}`);
}

async function driverReady(port) {
  await waitFor(
    async () => {
      try {
        const reply = await fetch(`http://127.0.0.1:${port}/status`);
        return reply.ok;
      } catch {
        return false;
      }
    },
    { what: "WebKitWebDriver" },
  );
}

/** A webdriverio session through the driver at `port`, on the program `browserOptions` names (or,
 * for a driver given a target, on the program it reaches). */
async function openSession(port, browserOptions) {
  const browser = await remote({
    hostname: "127.0.0.1",
    port,
    path: "/",
    logLevel: "error",
    connectionRetryCount: 0,
    capabilities: { "wdio:enforceWebDriverClassic": true, "webkitgtk:browserOptions": browserOptions },
  });
  // Every wait of webdriverio (waitUntil, and the elements' waitFor… that go through it) gets the
  // same patience as the harness's own.
  const patient = function (original, condition, options = {}) {
    return original(condition, { ...options, timeout: (options.timeout ?? this.options.waitforTimeout) * patience });
  };
  browser.overwriteCommand("waitUntil", patient);
  browser.overwriteCommand("waitUntil", patient, true);
  return browser;
}

/**
 * Starts the program with `profile` (a new one when not given) under WebKitWebDriver and opens a
 * WebDriver session on its window. Resolves with { browser, profile, stop }. `stop()` closes the
 * window (the program then ends) and the driver; the profile stays for a restart.
 */
export async function startApp({ profile = createProfile(), args = [], env = {} } = {}) {
  if (!existsSync(velloraBinary)) throw new Error(`the program is not built: ${velloraBinary}`);
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: profileEnv(profile, env),
    stdio: ["ignore", "pipe", "pipe"],
  });
  let driverLog = "";
  driver.stdout.on("data", (d) => (driverLog += d));
  driver.stderr.on("data", (d) => (driverLog += d));
  // The program inherits the driver's output pipes and may outlive it (a start that failed, a
  // window that would not close): the pipes are let go with the driver, or this process would
  // wait on them for ever.
  const endDriver = () => {
    driver.kill();
    driver.stdout.destroy();
    driver.stderr.destroy();
  };
  let browser;
  try {
    await driverReady(port);
    browser = await openSession(port, { binary: velloraBinary, args });
  } catch (error) {
    endDriver();
    throw new Error(`${error.message}\n${driverLog}`);
  }

  const stop = async () => {
    try {
      await browser.deleteSession();
    } catch {
      // the program may already be gone
    }
    await waitFor(() => programEnded(profile), { what: "the program to end", timeout: 20000 }).catch(() => {});
    endDriver();
  };
  try {
    await waitForPage(browser);
  } catch (error) {
    await stop();
    throw error;
  }
  return { browser, profile, stop, driverLog: () => driverLog };
}

/**
 * As `startApp`, for a program whose page is driven again after its process ended: the driver ends
 * its session when the page's process goes, so the program is started here with WebKit's remote
 * inspector on a port of its own, and the driver reaches it through that port. Resolves with
 * { browser, profile, pid, ended, reattach, stop }: `reattach()` opens a new session on the same window
 * once its page is back and resolves with it (also as `app.browser`); `stop()` closes the session
 * and ends the program.
 */
export async function startReattachableApp({ profile = createProfile(), env = {} } = {}) {
  if (!existsSync(velloraBinary)) throw new Error(`the program is not built: ${velloraBinary}`);
  const inspectorPort = await freePort();
  let output = "";
  const program = spawn(velloraBinary, [], {
    env: profileEnv(profile, { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`, ...env }),
    stdio: ["ignore", "pipe", "pipe"],
  });
  program.stdout.on("data", (d) => (output += d));
  program.stderr.on("data", (d) => (output += d));
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, `--target=127.0.0.1:${inspectorPort}`], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  driver.stdout.on("data", (d) => (output += d));
  driver.stderr.on("data", (d) => (output += d));
  const ended = () => program.exitCode !== null || program.signalCode !== null;
  program.on("exit", (code, signal) => (output += `\n(the program ended: ${signal ?? `status ${code}`})\n`));
  const app = {
    browser: null,
    profile,
    pid: program.pid,
    output: () => output,
    /** Whether the program has ended. */
    ended,
    async reattach() {
      await app.browser?.deleteSession().catch(() => {});
      app.browser = null;
      // The inspector takes connections once the program's web context exists.
      let browser = null;
      await waitFor(
        async () => {
          browser = await openSession(port, {}).catch(() => null);
          return browser !== null;
        },
        { what: "a driver session on the window", interval: 250 },
      );
      await waitForPage(browser);
      app.browser = browser;
      return browser;
    },
    async stop() {
      await app.browser?.deleteSession().catch(() => {});
      if (!ended()) program.kill("SIGTERM");
      await waitFor(() => ended(), { what: "the program to end", timeout: 20000 }).catch(() => program.kill("SIGKILL"));
      driver.kill();
    },
  };
  try {
    await driverReady(port);
    await app.reattach();
  } catch (error) {
    await app.stop();
    throw new Error(`${error.message}\n${output}`);
  }
  return app;
}

/**
 * Whether the program of `profile` has ended: nobody holds its single-instance lock. (Its socket
 * is no sign: a program that the driver had to kill leaves it behind.)
 */
export function programEnded(profile) {
  if (!existsSync(profile.lock)) return true;
  return spawnSync("flock", ["--nonblock", "--conflict-exit-code", "75", profile.lock, "true"]).status !== 75;
}

/** Waits until the page has loaded and its bridge exists. */
export async function waitForPage(browser) {
  await browser.waitUntil(
    async () => browser.execute(() => document.readyState === "complete" && Boolean(window.__VELLORA_IPC__)),
    { timeout: 20000, timeoutMsg: "the page did not load" },
  );
}

/**
 * Calls a command through the page's bridge. Resolves with { ok: true, value } or
 * { ok: false, reason } (the rejection value; for commands the message text). (A key named "error" would be taken for a WebDriver failure.).
 */
export async function invoke(browser, command, args) {
  return await browser.executeAsync(
    (command, args, done) => {
      window.__VELLORA_IPC__.invoke(command, args).then(
        (value) => done({ ok: true, value: value instanceof ArrayBuffer ? { byteLength: value.byteLength } : value }),
        (reason) => done({ ok: false, reason }),
      );
    },
    command,
    args ?? {},
  );
}

/** The native questions asked so far: { message, labels, default } each, oldest first. */
export function askedQuestions(profile) {
  if (!existsSync(profile.asked)) return [];
  return readFileSync(profile.asked, "utf8")
    .split("\n")
    .filter((line) => line !== "")
    .map((line) => JSON.parse(line));
}

/** Queues answers for the next native dialogs (open/save: a path, a list or null; message: a label
 * or true/false; a question: { key: "Return" } shows it and presses that key on it). */
export function answerDialogs(profile, ...answers) {
  for (const answer of answers) appendFileSync(profile.answers, JSON.stringify(answer) + "\n");
}

/** Saves a screenshot of the window into the artifacts folder and prints where. */
export async function screenshot(browser, name) {
  mkdirSync(artifactsDir, { recursive: true });
  const file = join(artifactsDir, `${name}.png`);
  // The web view draws only when something on the page changes, and a screenshot waits for its
  // next drawing: an invisible change every 100 ms until the screenshot is taken makes one.
  await browser.execute(() => {
    const root = document.documentElement;
    window.__screenshotPoke = setInterval(() => {
      root.style.outline = root.style.outline ? "" : "1px solid transparent";
    }, 100);
  });
  try {
    await browser.saveScreenshot(file);
  } finally {
    await browser.execute(() => {
      clearInterval(window.__screenshotPoke);
      document.documentElement.style.outline = "";
    });
  }
  console.log(`screenshot: ${file}`);
  return file;
}

/**
 * Starts the program directly (no driver) with the profile and resolves with its exit status and
 * output once it ends: a second start while one runs, or a start that is meant to fail.
 * `onSpawn(child)` may act on the running process.
 */
export async function secondStart(profile, args = [], { timeout = 20000, onSpawn } = {}) {
  const child = spawn(velloraBinary, args, { env: profileEnv(profile), stdio: ["ignore", "pipe", "pipe"] });
  onSpawn?.(child);
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  return await new Promise((resolveExit, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`the second start did not end\n${output}`));
    }, timeout);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolveExit({ code, signal, output });
    });
  });
}

/** Stops an app started by `startApp` (if any) and removes its profile. */
export async function closeApp(app) {
  if (!app) return;
  await app.stop();
  app.profile.remove();
}

/** Text as the page holds it (WebDriver's visible-text rules differ between engines), or null
 * when there is no such element (also when it left the page while being read). */
export async function textOf(browser, selector) {
  try {
    const element = await browser.$(selector);
    return (await element.isExisting()) ? (await element.getProperty("textContent")).trim() : null;
  } catch (failure) {
    if (/stale element/i.test(String(failure?.message))) return null;
    throw failure;
  }
}

/** Waits until no element matches `selector`. Asked of the page each time, so an element that
 * leaves while it is being looked at is simply gone (a held element handle would turn stale). */
export async function waitGone(browser, selector, { timeout = 20000, what = selector } = {}) {
  await waitFor(async () => (await textOf(browser, selector)) === null, { timeout, what: `${what} to go` });
}

/** Clicks the button whose whole text is `text`, once it can be clicked. */
export async function clickButton(browser, text) {
  const button = await browser.$(`//button[normalize-space(.)=${JSON.stringify(text)}]`);
  await button.waitForClickable({ timeout: 20000 });
  await button.click();
}

/** The text of the source editor ("" while there is none). */
export async function editorText(browser) {
  return browser.execute(() => {
    const editor = document.querySelector("[data-testid=source-editor]");
    if (!editor) return "";
    return "value" in editor ? editor.value : editor.textContent;
  });
}

/** The name of the file open in the editor, as the toolbar shows it. */
export const openFileName = (browser) => textOf(browser, '[data-testid="open-file-name"]');

/** Opens a file of the project by clicking its name in the Explorer; resolves once the toolbar
 * names it (as the project does: "chapters/intro.tex" for a file in a folder). */
export async function openFile(browser, name) {
  await (await browser.$(`//button[normalize-space()="${name}"]`)).click();
  await waitFor(
    async () => {
      const shown = await openFileName(browser);
      return shown === name || shown?.endsWith(`/${name}`);
    },
    { what: `${name} to open` },
  );
}

/** The message of the error bar under the toolbar, or null while it is hidden. */
export function errorBarText(browser) {
  return browser.execute(() => document.querySelector('[role="alert"] > span.selectable')?.textContent ?? null);
}

/** Closes the error bar and waits for it to go. */
export async function dismissError(browser) {
  await (await browser.$('button[aria-label="Dismiss error"]')).click();
  await waitFor(async () => (await errorBarText(browser)) === null, { what: "the error bar to go" });
}

/** Types `text` on a new line at the end of the open file (the driver may lose the second of two
 * equal keys in a row, so texts typed have no doubled letter). */
export async function typeOnNewLine(browser, text) {
  await (await browser.$(".cm-content")).click();
  await browser.keys(["Control", "End"]);
  await browser.keys(["Control"]);
  await browser.keys(["Enter"]);
  await browser.keys(text);
}

/** Presses the toolbar's Compile button once it can be pressed. */
export async function clickCompile(browser) {
  const button = await browser.$("//header//button[contains(., 'Compile')]");
  await button.waitForEnabled({ timeout: 10000 });
  await button.click();
}

/** Opens `folder` through "Open folder", the folder dialog answered with it; resolves once
 * its main file (`mainFile`, main.tex unless named) shows in the editor. */
export async function openFolder({ browser, profile }, folder, what = "the project to open", mainFile = "main.tex") {
  answerDialogs(profile, folder);
  await (await browser.$("//button[contains(., 'Open folder')]")).click();
  await waitFor(async () => (await openFileName(browser)) === mainFile, { what });
}

/** The PDF preview's title ("main.pdf · 3 pages"), or null while it shows none. */
export const pdfTitle = (browser) => textOf(browser, '[data-testid="pdf-title"]');

/** The number of the line the cursor is on, as the editor's gutter shows it. */
export const activeLine = (browser) => textOf(browser, ".cm-activeLineGutter");

/**
 * Puts the cursor on `line` of the open file and presses "Show this line in the PDF". Arrows
 * move by the lines on screen, so a long line that wraps takes more than one press.
 */
export async function showLineInPdf(browser, line) {
  await (await browser.$(".cm-content")).click();
  await browser.keys(["Control", "Home"]);
  await browser.keys(["Control"]);
  for (let presses = 0; Number(await activeLine(browser)) < line && presses < 4 * line; presses++) {
    await browser.keys("ArrowDown");
  }
  await waitFor(async () => (await activeLine(browser)) === String(line), { what: `the cursor on line ${line}` });
  await (await browser.$('[aria-label="Show this line in the PDF"]')).click();
}

/**
 * Writes `files` (name to text) into a new temporary folder, starts the program and opens that
 * folder through "Open folder"; resolves once main.tex shows. `close()` stops it and removes both.
 */
export async function startWithProject(files, prefix = "vellora-project-") {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
  const app = await startApp();
  const close = async () => {
    await closeApp(app);
    rmSync(folder, { recursive: true, force: true });
  };
  try {
    await openFolder(app, folder);
  } catch (failure) {
    await close();
    throw failure;
  }
  return { app, folder, close };
}

/**
 * The middle of the visible part of the first element matching `selector` (a SyncTeX mark can
 * reach past the preview's pane), once the preview's smooth scroll has come to rest: viewport
 * pixels `{ x, y, visible }`.
 */
export async function restingPoint(browser, selector) {
  let point = null;
  await waitFor(
    async () => {
      const now = await browser.execute((selector) => {
        const mark = document.querySelector(selector).getBoundingClientRect();
        const pane = document.querySelector('[data-testid="pdf-scroll"]').getBoundingClientRect();
        const left = Math.max(mark.left, pane.left, 0);
        const right = Math.min(mark.right, pane.right, window.innerWidth);
        const top = Math.max(mark.top, pane.top, 0);
        const bottom = Math.min(mark.bottom, pane.bottom, window.innerHeight);
        return { x: Math.round((left + right) / 2), y: Math.round((top + bottom) / 2), visible: right > left && bottom > top };
      }, selector);
      const settled = point !== null && now.x === point.x && now.y === point.y;
      point = now;
      return settled;
    },
    { what: "the view to come to rest" },
  );
  return point;
}

export { waitFor, sleep };
