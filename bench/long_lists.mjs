// Long lists in the real program: a compilation of the 20,000-line dense document (about 16,000
// problems on a first run) and Home's cloud list of 10,000 projects from the storage stand-in. For
// each it prints the time until the first rows show, the memory of the program and its web-view
// processes while the list is shown, and the time from each of 18 keys typed meanwhile (at the top
// of the editor, above every marked line, and in the New project dialog over Home) until the page has drawn it; keys not drawn
// within two minutes are counted as such. Not a test: it prints figures. Run it through
// bench/long_lists.sh; VELLORA_BIN runs another build (for instance main's) to compare.
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { denseDocument, documentProject } from "./lib/documents.mjs";
import { harness, loadAverage, median, processTree, sleep, startTimed } from "./lib/measure.mjs";

const { answerDialogs, clickButton, clickCompile, closeApp, openFileName, textOf, waitFor } = harness;
const { setServerAddress, signInWithPassword, startProviders, startSessionBus } = await import(
  "../tests/e2e/lib/accounts.mjs"
);

const work = resolve(process.argv[2] ?? "build/bench/long-lists");
const typed = "Keys over the list"; // 18 keys, no letter doubled
const keyBudgetMs = 120000;
const projects = 10000;

const totalMB = (pid) => processTree(pid).reduce((sum, r) => sum + r.pss, 0) / 1024;
const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

const outOfTime = Symbol("out of time");
/** `promise`, or `outOfTime` once `deadline` has passed: a page that does not answer holds every
 * driver call, sending keys included. */
const by = (deadline, promise) =>
  Promise.race([promise, sleep(Math.max(0, deadline - Date.now())).then(() => outOfTime)]);

/** Types `typed` one key at a time; per key, the time until a drawn frame shows the text typed so
 * far at the end of the element `selector` (its value, for a field). */
async function keyToPaint(browser, selector) {
  const times = [];
  const deadline = Date.now() + keyBudgetMs;
  const undrawn = () => ({ times, undrawn: typed.length - times.length });
  for (let i = 0; i < typed.length; i++) {
    const start = Date.now();
    if ((await by(deadline, browser.keys(typed[i]))) === outOfTime) return undrawn();
    for (;;) {
      // A page that does not answer within the driver's script time-out has not drawn the key.
      const done = await by(
        deadline,
        browser
          .executeAsync(
            (where, prefix, finish) =>
              requestAnimationFrame(() => {
                const element = document.querySelector(where);
                const text = element === null ? "" : "value" in element ? element.value : element.textContent;
                finish(text.endsWith(prefix));
              }),
            selector,
            typed.slice(0, i + 1),
          )
          .catch(() => false),
      );
      if (done === outOfTime) return undrawn();
      if (done) {
        times.push(Date.now() - start);
        break;
      }
      await sleep(5);
    }
  }
  return undrawn();
}

function describeKeys({ times, undrawn }) {
  if (times.length === 0) return `none of ${typed.length} keys drawn within ${seconds(keyBudgetMs)}`;
  const sorted = [...times].sort((a, b) => a - b);
  return (
    `median ${median(times).toFixed(0)} ms, slowest ${sorted.at(-1)} ms` +
    (undrawn > 0 ? `; ${undrawn} of ${typed.length} keys not drawn within ${seconds(keyBudgetMs)}` : "")
  );
}

async function compiledDocument() {
  const folder = documentProject(join(work, "dense"), denseDocument(20000));
  // A first run: an earlier run's auxiliary file would resolve the references.
  for (const name of readdirSync(folder)) if (name !== "main.tex") rmSync(join(folder, name), { recursive: true, force: true });
  const { app, pid } = await startTimed();
  const { browser, profile } = app;
  try {
    answerDialogs(profile, folder);
    await (await browser.$("//button[contains(., 'Open folder')]")).click();
    await waitFor(async () => (await openFileName(browser)) === "main.tex", { timeout: 60000, what: "main.tex" });
    await sleep(3000);
    const before = totalMB(pid);
    const clicked = Date.now();
    await clickCompile(browser);
    await waitFor(async () => browser.execute(() => document.querySelector('[data-testid="problem-row"]') !== null), {
      timeout: 600000,
      what: "the problems",
    });
    const toRows = Date.now() - clicked;
    const engine = Number.parseFloat((await textOf(browser, '[data-testid="build-status"]')) ?? "NaN") * 1000;
    const tab = await textOf(browser, 'section[aria-label="Problems"] [role="tab"]');
    const rows = await browser.execute(() => document.querySelectorAll('[data-testid="problem-row"]').length);

    // At the top, on a line of its own: every problem's mark below moves with each key.
    await (await browser.$(".cm-content")).click();
    await browser.keys(["Control", "Home"]);
    await browser.keys(["Control"]);
    await browser.keys(["Enter"]);
    await browser.keys(["ArrowUp"]);
    const keys = await keyToPaint(browser, ".cm-activeLine");
    await sleep(3000);
    const shown = totalMB(pid);
    console.log(`Compiling the 20,000-line dense document (${tab}, ${rows} rows in the page)`);
    console.log(`  rows shown ${seconds(toRows)} after the click, ${seconds(toRows - engine)} after the engine ended (${seconds(engine)})`);
    console.log(`  memory ${before.toFixed(0)} MB before, ${shown.toFixed(0)} MB with the list shown`);
    console.log(`  keys typed in the editor meanwhile: ${describeKeys(keys)}`);
    // A page still busy would hold the driver's goodbye.
    if (keys.undrawn > 0) process.kill(pid, "SIGKILL");
  } finally {
    await closeApp(app);
  }
}

async function cloudList() {
  const providers = await startProviders();
  const bus = startSessionBus({ keyring: true });
  const workspace = mkdtempSync(join(tmpdir(), "vellora-bench-cloud-"));
  const user = { email: "bench@example.test", username: "bench", password: "correct horse 7" };
  let app;
  try {
    await providers.addUser(user);
    const list = Array.from({ length: projects }, (_, i) => ({
      id: `p${i}`,
      name: `Project ${i + 1}`,
      updated_at: Date.now() - i * 60000,
      file_count: 1 + (i % 7),
      size: 1000 + i,
    }));
    await providers.scriptStorage({ method: "GET", path: "/v1/projects", times: 1000, json: list });
    let pid;
    ({ app, pid } = await startTimed({ env: { ...providers.env, ...bus.env } }));
    await signInWithPassword(app.browser, user.email, user.password);
    await sleep(3000);
    const before = totalMB(pid);
    const clicked = Date.now();
    await setServerAddress(app.browser, providers.serverUrl);
    // Counted in the page: rows come and go as the list is drawn.
    const cloudRows = () =>
      app.browser.execute(() => document.querySelectorAll('section[aria-labelledby="cloud-heading"] li').length);
    await waitFor(async () => (await cloudRows()) > 0, { timeout: 600000, what: "the cloud list" });
    const toRows = Date.now() - clicked;
    const rows = await cloudRows();
    const recentTop = await app.browser.execute(
      () => document.getElementById("recent-heading")?.getBoundingClientRect().top ?? null,
    );
    await clickButton(app.browser, "New project");
    await (await app.browser.$("#np-name")).waitForExist({ timeout: 60000 });
    await (await app.browser.$("#np-name")).click();
    await app.browser.keys(["End"]);
    const keys = await keyToPaint(app.browser, "#np-name");
    await sleep(3000);
    const shown = totalMB(pid);
    console.log(`Home's cloud list of ${projects} projects (${rows} rows in the page)`);
    console.log(`  rows shown ${seconds(toRows)} after the server address is saved; "Recent projects" starts ${recentTop?.toFixed(0)} px down`);
    console.log(`  memory ${before.toFixed(0)} MB before, ${shown.toFixed(0)} MB with the list shown`);
    console.log(`  keys typed in the New project dialog meanwhile: ${describeKeys(keys)}`);
    if (keys.undrawn > 0) process.kill(pid, "SIGKILL");
  } finally {
    await closeApp(app);
    providers.stop();
    bus.stop();
    rmSync(workspace, { recursive: true, force: true });
  }
}

console.log(`Long lists (${process.env.VELLORA_BIN}; load average ${loadAverage()})`);
await compiledDocument();
await cloudList();
