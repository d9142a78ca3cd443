// Files from the outside world in the real program: what one click on a big file in the Explorer
// costs (time to the answer, memory of the program and its web-view processes, how long other
// file commands wait meanwhile), and the same for adding as a template a folder that holds two
// sparse 3 GB files; files of NUL bytes asked for through the bridge (the size of the answer beside
// the editor's 32 MB bound); and hand-made templates put into the templates folder: listing one
// that holds a 1 GB style file, and making a project from one of two 1 GB files (what is written
// beside the 100 MB template bound). Not a test: it prints figures. Run it through
// bench/outside_files.sh.
//
// The big files are sparse, so they cost no disk. A program that reads them whole can take all
// the machine's memory: a run is stopped once the processes hold more than VELLORA_BENCH_CAP_MB
// (6000 by default) or after VELLORA_BENCH_CAP_S seconds (180), and the figure says so.
import { mkdirSync, rmSync, statSync, readdirSync, truncateSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { cpuTimes, harness, loadAverage, processTree, sleep, startTimed } from "./lib/measure.mjs";

const work = resolve(process.argv[2] ?? "build/bench/outside-files");
const capMB = Number(process.env.VELLORA_BENCH_CAP_MB ?? 6000);
const capMs = Number(process.env.VELLORA_BENCH_CAP_S ?? 180) * 1000;
const only = process.env.VELLORA_BENCH_CASES?.split(",");
const { answerDialogs, createProfile, invoke, openFileName, waitFor } = harness;

const MB = 2 ** 20;
const project = join(work, "project");
const templateSource = join(work, "Recordings");
rmSync(work, { recursive: true, force: true });
mkdirSync(project, { recursive: true });
writeFileSync(join(project, "main.tex"), "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n");

/** A bibliography of about `bytes` bytes, one entry after another: a large text file the editor opens. */
function bibliography(bytes) {
  const entry = (i) =>
    `@article{key${i},\n  author = {Author, A. and Writer, B.},\n  title = {On the subject number ${i}},\n` +
    `  journal = {Journal of Things}, year = {${1950 + (i % 70)}}, pages = {${i}--${i + 9}}\n}\n\n`;
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const text = entry(i);
    parts.push(text);
    size += text.length;
  }
  return parts.join("").slice(0, bytes);
}

const sparse = (path, size) => {
  writeFileSync(path, "");
  truncateSync(path, size);
};

const clicks = [
  { name: "refs-8.bib", make: (p) => writeFileSync(p, bibliography(8 * MB)) },
  { name: "refs-16.bib", make: (p) => writeFileSync(p, bibliography(16 * MB)) },
  { name: "refs-32.bib", make: (p) => writeFileSync(p, bibliography(32 * MB - 1)) },
  { name: "recording-200.log", make: (p) => sparse(p, 200 * MB) },
  { name: "disk-3g.img", make: (p) => sparse(p, 3 * 1024 * MB) },
  { name: "zeros-4k.tex", make: (p) => writeFileSync(p, Buffer.alloc(4096)) },
].filter((c) => !only || only.includes(c.name));
for (const c of clicks) c.make(join(project, c.name));

// Files of NUL bytes, and of a control character the answer writes as six, asked for through
// the bridge as the editor asks for a file it opens.
const bridgeReads = [
  { name: "zeros-4k.bin", make: (p) => sparse(p, 4096) },
  { name: "zeros-32m.bin", make: (p) => sparse(p, 32 * MB) },
  { name: "controls-6m.log", make: (p) => writeFileSync(p, Buffer.alloc(6 * MB, 1)) },
].filter((c) => !only || only.includes(c.name));
for (const c of bridgeReads) c.make(join(project, c.name));

// The editor's bound on a file and on the answer that carries it; a template's bound on its size.
const editorBoundMB = 32;
const templateBoundMB = 100;

mkdirSync(join(templateSource, "data"), { recursive: true });
writeFileSync(join(templateSource, "main.tex"), "\\documentclass{article}\n\\begin{document}\nx\n\\end{document}\n");
sparse(join(templateSource, "video-1.bin"), 3 * 1024 * MB);
sparse(join(templateSource, "data", "video-2.bin"), 3 * 1024 * MB);

/** Processor time of the program and its web-view processes so far, in ms: the machine's load
 * changes it far less than the wall clock (it includes the probe's own few commands). */
const cpuMs = (pid) => Object.values(cpuTimes(pid)).reduce((sum, ms) => sum + ms, 0);
const totalMB = (pid) => processTree(pid).reduce((sum, r) => sum + r.pss, 0) / 1024;

/** Bytes on disk below `path` (blocks actually written). */
function diskBytes(path) {
  let total = 0;
  const visit = (p) => {
    const st = statSync(p, { throwIfNoEntry: false });
    if (!st) return;
    if (st.isDirectory()) for (const name of readdirSync(p)) visit(join(p, name));
    else total += st.blocks * 512;
  };
  visit(path);
  return total;
}

/**
 * Starts `action` in the page (a command whose answer the page keeps), then, until it answers,
 * samples the memory of the processes and asks `file_exists` again and again, noting its slowest
 * answer. Resolves with the figures.
 */
async function measureWhile(app, pid, startInPage, args, done) {
  const { browser } = app;
  const baseline = totalMB(pid);
  const cpuBefore = cpuMs(pid);
  const started = Date.now();
  let peak = baseline;
  let cpu = 0;
  let stopped = null;
  // Watched from here, not through the page: a page or program busy with the file cannot delay
  // the stop. Stopping kills the program, which ends the driver's waits too.
  const watch = setInterval(() => {
    if (stopped) return;
    peak = Math.max(peak, totalMB(pid));
    cpu = cpuMs(pid) - cpuBefore;
    if (peak > capMB) stopped = `stopped at ${capMB} MB`;
    else if (Date.now() - started > capMs) stopped = `stopped after ${capMs / 1000} s`;
    if (stopped) process.kill(pid, "SIGKILL");
  }, 200);
  let slowest = 0;
  try {
    await browser.execute(startInPage, args);
    // The driver gives up on a script after 30 s: the page took at least that long to answer.
    const patiently = async (ask) => {
      try {
        return await ask();
      } catch (failure) {
        if (stopped || !/timed out/i.test(String(failure))) throw failure;
        return false;
      }
    };
    while (!stopped && !(await patiently(() => done(browser)))) {
      const asked = Date.now();
      await patiently(() => invoke(browser, "file_exists", { path: join(project, "main.tex") }));
      slowest = Math.max(slowest, Date.now() - asked);
      await sleep(100);
    }
  } catch (failure) {
    if (!stopped) throw failure;
  } finally {
    clearInterval(watch);
  }
  const elapsed = Date.now() - started;
  if (!stopped) {
    peak = Math.max(peak, totalMB(pid));
    cpu = cpuMs(pid) - cpuBefore;
  }
  return { elapsed, baseline, peak, slowest, stopped, cpu };
}

/** A fresh profile and program with the project open. */
async function startWithProject() {
  const profile = createProfile();
  const { app, pid } = await startTimed({ profile });
  answerDialogs(profile, project);
  await (await app.browser.$("//button[contains(., 'Open folder')]")).click();
  await waitFor(async () => (await openFileName(app.browser)) === "main.tex", { timeout: 60000, what: "main.tex" });
  return { app, pid, profile };
}

const figures = [];
for (const c of clicks) {
  const { app, pid, profile } = await startWithProject();
  try {
    await sleep(2000);
    const row = await app.browser.$(`//ul[@aria-label="Project files"]//button[normalize-space()=${JSON.stringify(c.name)}]`);
    await row.waitForExist({ timeout: 20000 });
    const result = await measureWhile(
      app,
      pid,
      (name) => {
        const button = [...document.querySelectorAll('ul[aria-label="Project files"] button')].find(
          (b) => b.textContent.trim() === name,
        );
        button.click();
      },
      c.name,
      async (browser) =>
        browser.execute(
          (name) =>
            document.querySelector('[data-testid="open-file-name"]')?.textContent.trim() === name ||
            document.querySelector('[role="alert"] > span.selectable') !== null,
          c.name,
        ),
    );
    const shown = result.stopped
      ? "-"
      : await app.browser.execute(
          () => document.querySelector('[role="alert"] > span.selectable')?.textContent ?? "opened in the editor",
        );
    figures.push({ what: `click ${c.name}`, ...result, shown });
  } finally {
    await app.stop();
    profile.remove();
  }
}

/**
 * Calls `command` with `args` through the page's bridge, as the interface does, and measures it
 * as measureWhile does; the figures add what the page was answered: its size as JSON text and
 * what it says (`describe` turns a value into words).
 */
async function measureCall(app, pid, command, args, describe) {
  const result = await measureWhile(
    app,
    pid,
    ([command, args]) => {
      window.__benchAnswer = null;
      window.__VELLORA_IPC__.invoke(command, args).then(
        (value) => (window.__benchAnswer = { value, size: JSON.stringify(value).length }),
        (reason) => (window.__benchAnswer = { reason: String(reason), size: JSON.stringify(String(reason)).length }),
      );
    },
    [command, args],
    (browser) => browser.execute(() => window.__benchAnswer !== null),
  );
  if (result.stopped) return { ...result, shown: "-", answer: null };
  const answer = await app.browser.execute(() => {
    const { value, reason, size } = window.__benchAnswer;
    // Only what the figures need crosses back to the driver.
    return { size, reason, value: Array.isArray(value) ? value.length : typeof value === "string" ? "text" : "value" };
  });
  return { ...result, shown: answer.reason ?? describe(answer.value), answer: answer.size };
}

for (const c of bridgeReads) {
  const { app, pid, profile } = await startWithProject();
  try {
    const result = await measureCall(app, pid, "read_file", { path: join(project, c.name) }, () => "opened in the editor");
    figures.push({ what: `read_file ${c.name} through the bridge`, ...result, answerBound: editorBoundMB });
  } finally {
    await app.stop();
    profile.remove();
  }
}

/** Starts the program with a hand-made template `name` put into its templates folder: each file
 * a text, or a sparse file of that many bytes. */
async function startWithHandMadeTemplate(name, files) {
  const profile = createProfile();
  const folder = join(profile.appDataDir, "templates", name);
  for (const [relative, content] of files) {
    mkdirSync(join(folder, relative, ".."), { recursive: true });
    if (typeof content === "string") writeFileSync(join(folder, relative), content);
    else sparse(join(folder, relative), content);
  }
  const { app, pid } = await startTimed({ profile });
  answerDialogs(profile, project);
  await (await app.browser.$("//button[contains(., 'Open folder')]")).click();
  await waitFor(async () => (await openFileName(app.browser)) === "main.tex", { timeout: 60000, what: "main.tex" });
  return { app, pid, profile };
}

if (!only || only.includes("list-templates")) {
  const { app, pid, profile } = await startWithHandMadeTemplate("Big class", [
    ["main.tex", "\\documentclass{bigclass}\n{{LANGUAGE_SETUP}}\n"],
    ["bigclass.sty", 1024 * MB],
  ]);
  try {
    const result = await measureCall(app, pid, "list_templates", {}, (count) => `${count} templates listed`);
    figures.push({ what: "list the templates, one hand-made with a sparse 1 GB style file", ...result });
  } finally {
    await app.stop();
    profile.remove();
  }
}

if (!only || only.includes("create-from-template")) {
  const { app, pid, profile } = await startWithHandMadeTemplate("Recordings", [
    ["main.tex", "\\documentclass{article}\n\\begin{document}\nx\n\\end{document}\n"],
    ["video-1.bin", 1024 * MB],
    ["data/video-2.bin", 1024 * MB],
  ]);
  const created = join(work, "created");
  try {
    const options = { name: "From a template", path: created, template: "user:Recordings", language: "en", otherLanguages: [] };
    const result = await measureCall(app, pid, "create_project", { options }, () => "created");
    const written = diskBytes(created);
    figures.push({
      what: "create a project from a hand-made template of two sparse 1 GB files",
      ...result,
      written,
      writtenBound: templateBoundMB,
    });
  } finally {
    await app.stop();
    profile.remove();
    rmSync(created, { recursive: true, force: true });
  }
}

if (!only || only.includes("template")) {
  const { app, pid, profile } = await startWithProject();
  try {
    const result = await measureCall(app, pid, "add_user_template", { source: templateSource }, () => "added");
    const written = diskBytes(join(profile.appDataDir, "templates"));
    figures.push({ what: "add a template of two sparse 3 GB files", ...result, written });
  } finally {
    await app.stop();
    profile.remove();
  }
}

console.log(
  "Outside files (time to the answer; processor time and memory (proportional set size) of the program and its " +
    `web-view processes; load average ${loadAverage()})`,
);
for (const f of figures) {
  console.log(`  ${f.what}`);
  console.log(
    `    answered after ${(f.elapsed / 1000).toFixed(2)} s${f.stopped ? ` (${f.stopped}, no answer yet)` : ""}, ` +
      `${(f.cpu / 1000).toFixed(2)} s of processor time: ${f.shown}`,
  );
  console.log(`    memory ${f.baseline.toFixed(0)} MB before, peak ${f.peak.toFixed(0)} MB; slowest file_exists meanwhile ${f.slowest} ms`);
  if (f.answerBound !== undefined)
    console.log(
      `    answer sent to the page: ${f.answer === null ? "-" : f.answer < MB ? `${f.answer} bytes` : `${(f.answer / MB).toFixed(1)} MB`} ` +
        `(bound ${f.answerBound} MB)`,
    );
  if (f.writtenBound !== undefined)
    console.log(`    written to the new project: ${(f.written / MB).toFixed(1)} MB (bound ${f.writtenBound} MB)`);
  else if (f.written !== undefined) console.log(`    written to the templates folder: ${(f.written / MB).toFixed(1)} MB`);
}
rmSync(work, { recursive: true, force: true });
