// Typing in the middle of a 20,000-line file in the real program, with every editor feature at
// work: the live math preview, completion, right-to-left lines and the marks of a compilation
// with errors. For each kind of keystroke it prints the time from the key to painted text beside
// the goal, how that splits into handling the key and drawing the next frame (and how much of
// the frame the page's own animation-frame callbacks take), and the CPU time
// the program and its web process spent per key (which, unlike the wall clock, a machine busy
// with other work does not inflate much), and the pixels of the window repainted per key (which
// the machine's load does not change at all). Times start when the page begins handling the key
// event. Not a test: it prints figures. Run it through bench/editor_typing.sh.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join, resolve } from "node:path";
import { answerDialogs, clickCompile, sleep, startApp, textOf, waitFor } from "../tests/e2e/lib/app.mjs";

const lineCount = Number(process.argv[2] ?? 20000);
const work = resolve(process.argv[3] ?? "build/bench/editor-typing");
const goalMs = 16;
const samplesPerCase = Number(process.env.VELLORA_BENCH_SAMPLES ?? 40);
// VELLORA_BENCH_CASES="cursor down|completion" measures only the cases whose names it matches.
const onlyCases = new RegExp(process.env.VELLORA_BENCH_CASES ?? "");

/** One block of 20 lines: prose with inline math, an Arabic line with LaTeX, display math, a list. */
function block(n) {
  return [
    `\\section{Section ${n}}`,
    `Text of section ${n} with inline math $a_{${n}} + b^2 = \\frac{x}{y}$ and more words on the line.`,
    `نص عربي في القسم ${n} مع $\\gamma_{${n}}$ و \\textbf{مهم} في السطر.`,
    "\\begin{equation}",
    `  E_{${n}} = mc^2 + \\sum_{i=1}^{${n}} i`,
    "\\end{equation}",
    "\\begin{align}",
    `  x &= y + ${n} \\\\`,
    "  z &= \\alpha\\beta",
    "\\end{align}",
    "\\begin{itemize}",
    `  \\item First item $x^{${n}}$`,
    "  \\item Second item with \\emph{emphasis}",
    "\\end{itemize}",
    // Every 25th block has an error, so the compilation leaves marks all through the file.
    n % 25 === 1 ? `A paragraph with \\undefinedcommand{${n}} in it.` : `A paragraph of plain words, number ${n}.`,
    "More plain words so that the paragraph has a few lines to it.",
    `Words in a line of text, and $\\R^{${n}}$ from the preamble's macro.`,
    "The last line of the paragraph.",
    "",
    "",
  ];
}

function makeDocument() {
  const file = join(work, "main.tex");
  if (existsSync(file)) return;
  mkdirSync(work, { recursive: true });
  const preamble = [
    "% !TEX program = xelatex",
    "\\documentclass{article}",
    "\\usepackage{amsmath,amssymb}",
    "\\newcommand{\\R}{\\mathbb{R}}",
    "\\begin{document}",
  ];
  const lines = [...preamble];
  for (let n = 1; lines.length < lineCount - 1; n++) lines.push(...block(n));
  lines.length = lineCount - 1;
  lines.push("\\end{document}");
  writeFileSync(file, lines.join("\n") + "\n");
}

/**
 * Samples of every key event from now on. `handled`: until the tasks that handle the key are
 * done; `frame`: the rendering work of the next frame (its animation-frame callbacks, style,
 * layout and paint); `callbacks`: the part of the frame spent in the page's animation-frame
 * callbacks (the editor measuring and drawing cursor, selection and tooltips, with the layouts
 * they force), the rest being the web view's own style, layout and paint; `work` = handled +
 * frame, the program's time from key to painted text without the wait for the display's next
 * frame; `latency`: the same with that wait (under Xvfb it includes waking the web view's frame
 * clock, which sleeps between keys).
 */
const installProbe = () => {
  window.__typing = [];
  // One channel for every "when the tasks queued so far are done": a channel made per key stays
  // open for good, every open port adds to the messages the web process exchanges with the
  // network process while the page works, and the keys grew slower as the run went on (by
  // hundreds of milliseconds after a few hundred keys).
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  const afterTasks = (callback) => {
    waiting.push(callback);
    channel.port2.postMessage(null);
  };
  // Every animation-frame callback the page asks for from now on adds its time here.
  let callbackTime = 0;
  const requestFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    requestFrame((time) => {
      const start = performance.now();
      try {
        callback(time);
      } finally {
        callbackTime += performance.now() - start;
      }
    });
  document.addEventListener(
    "keydown",
    (event) => {
      const start = performance.now();
      const sample = { key: event.key, handled: NaN, frame: NaN, callbacks: NaN, work: NaN, latency: NaN };
      window.__typing.push(sample);
      afterTasks(() => (sample.handled = performance.now() - start));
      // Asked for before the editor's own callbacks, so it runs first in the frame.
      requestFrame(() => {
        const frameStart = performance.now();
        const callbacksBefore = callbackTime;
        afterTasks(() => {
          const end = performance.now();
          sample.frame = end - frameStart;
          sample.callbacks = callbackTime - callbacksBefore;
          sample.latency = end - start;
          sample.work = Math.min(sample.latency, sample.handled + sample.frame);
        });
      });
    },
    true,
  );
};

const takeSamples = (browser) =>
  browser.execute(() => {
    const out = window.__typing.filter((s) => !Number.isNaN(s.latency));
    window.__typing = [];
    return out;
  });

// CPU time, which a busy machine does not inflate the way it inflates the wall clock: the
// program and its web process, found by the profile's runtime folder in their environment.
const clockTicks = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());

function programProcesses(profile) {
  const pids = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      if (!comm.startsWith("vellora") && !comm.startsWith("WebKitWebProces")) continue;
      if (readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`XDG_RUNTIME_DIR=${profile.runtime}`)) pids.push(pid);
    } catch {
      // gone, or not ours
    }
  }
  return pids;
}

/** CPU milliseconds the processes have used so far. */
function cpuMs(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
      ticks += Number(fields[11]) + Number(fields[12]); // utime and stime
    } catch {
      // gone
    }
  }
  return (ticks * 1000) / clockTicks;
}

/**
 * Pixels the X server saw drawn in the window since the start, from the damage meter that
 * bench/editor_typing.sh builds (none when it is not there).
 */
function startDamageMeter() {
  const path = process.env.VELLORA_DAMAGE_METER;
  const meter = { pixels: 0, stop() {} };
  if (!path || !existsSync(path)) return meter;
  const child = spawn(path, [], { stdio: ["ignore", "pipe", "inherit"] });
  let pending = "";
  child.stdout.on("data", (chunk) => {
    const lines = (pending + chunk).split("\n");
    pending = lines.pop();
    for (const line of lines) {
      const [, , width, height] = line.split(" ").map(Number);
      if (height !== undefined) meter.pixels += width * height;
    }
  });
  meter.stop = () => child.kill();
  return meter;
}

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

const ms = (value) => `${value.toFixed(1)} ms`;

function report(name, samples, cpuPerKey, pixelsPerKey) {
  const figure = (key) => {
    const values = samples.map((s) => s[key]);
    return `${ms(quantile(values, 0.5))} / ${ms(quantile(values, 0.95))}`;
  };
  const median = quantile(samples.map((s) => s.work), 0.5);
  console.log(
    `  ${name.padEnd(44)} key to painted ${figure("work")} (goal ${goalMs} ms: ${median <= goalMs ? "met" : "missed"}); ` +
      `handling ${figure("handled")}, frame ${figure("frame")} (animation-frame callbacks ${figure("callbacks")}), ` +
      `with the wait for the frame ${figure("latency")}; ` +
      `CPU per key ${ms(cpuPerKey)}; repainted ${Math.round(pixelsPerKey / 1000)}k pixels per key (${samples.length} keys)`,
  );
}

/** Puts the cursor at a line and column through the editor's go-to-line panel. */
async function goToLine(browser, line, column) {
  await browser.keys(["Control", "Alt", "g"]);
  await browser.keys(["Control", "Alt"]);
  const field = await browser.$(".cm-panel input");
  await field.waitForExist({ timeout: 10000 });
  await field.setValue(`${line}:${column}`);
  await browser.keys("Enter");
  await sleep(300);
}

/** Sends keys one at a time, waiting for each to be painted, and answers the samples. */
async function press(browser, keys) {
  for (const key of keys) {
    await browser.keys(key);
    await sleep(20);
  }
  await sleep(200);
  return takeSamples(browser);
}

makeDocument();
const app = await startApp();
const { browser, profile } = app;
let damage = null;
try {
  answerDialogs(profile, work);
  await (await browser.$("//button[contains(., 'Open folder')]")).click();
  await waitFor(async () => (await textOf(browser, '[data-testid="open-file-name"]')) === "main.tex", {
    timeout: 60000,
    what: "main.tex to open",
  });
  const compileStart = Date.now();
  await clickCompile(browser);
  await waitFor(async () => (await browser.$$('[data-testid="problem-row"]')).length > 0, {
    timeout: 600000,
    interval: 500,
    what: "the compilation's problems",
  });
  const problems = (await browser.$$('[data-testid="problem-row"]')).length;
  console.log(
    `Typing in a ${lineCount}-line file (compiled in ${((Date.now() - compileStart) / 1000).toFixed(0)} s, ` +
      `${problems} problems marked in the editor); load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`,
  );
  console.log("  median / p95 of each figure");
  await (await browser.$(".cm-content")).click();
  await browser.execute(installProbe);
  // Wait for the work after the compilation (the PDF preview, the parser) to end; what the
  // program then uses while nobody types is taken off each figure.
  const pids = programProcesses(profile);
  let idleRate = Infinity;
  for (let waited = 0; waited < 180 && idleRate > 0.05; waited += 3) {
    const from = [cpuMs(pids), Date.now()];
    await sleep(3000);
    idleRate = (cpuMs(pids) - from[0]) / (Date.now() - from[1]);
  }
  damage = startDamageMeter();
  await sleep(500);
  console.log(`  (${pids.length} processes measured; ${(idleRate * 1000).toFixed(0)} ms of CPU per second while idle, taken off)`);

  const middle = Math.floor(lineCount / 2);
  // Lines of the block that holds the middle line: find a prose line, a formula and an Arabic line.
  const base = middle - ((middle - 6) % 20);
  const cases = [
    ["a letter in a prose line", base + 1, 20, "abcdefghij".repeat(4).slice(0, samplesPerCase).split("")],
    ["a letter inside inline math (preview shown)", base + 1, 46, "xyzxyzxyzx".repeat(4).slice(0, samplesPerCase).split("")],
    ["a letter in an Arabic line", base + 2, 10, "بتثجحخدذرز".repeat(4).slice(0, samplesPerCase).split("")],
    ["a command name with the completion list open", base + 15, 0, null],
    ["cursor right", base + 1, 0, Array(samplesPerCase).fill("ArrowRight")],
    ["cursor down", base - 20, 0, Array(samplesPerCase).fill("ArrowDown")],
  ];
  for (const [name, line, column, keys] of cases) {
    if (!onlyCases.test(name)) continue;
    await goToLine(browser, line, column);
    await takeSamples(browser);
    const cpuFrom = [cpuMs(pids), Date.now()];
    const pixelsFrom = damage.pixels;
    let pressed = keys?.length ?? 0;
    let samples;
    if (keys === null) {
      // "\te" opens the list; each further letter filters it while it stays open.
      samples = [];
      while (samples.length < samplesPerCase) {
        await browser.keys(["\\", "t", "e"]);
        await sleep(400);
        await takeSamples(browser);
        samples.push(...(await press(browser, ["x", "t"])));
        await browser.keys("Escape");
        await browser.keys(Array(4).fill("Backspace"));
        await sleep(100);
        await takeSamples(browser);
        pressed += 10;
      }
    } else {
      samples = await press(browser, keys);
    }
    const cpu = cpuMs(pids) - cpuFrom[0] - idleRate * (Date.now() - cpuFrom[1]);
    await sleep(100); // the meter's last lines
    report(name, samples, cpu / pressed, (damage.pixels - pixelsFrom) / pressed);
    // Put the text back as it was, so that each case starts from the same file.
    if (keys !== null && !keys[0].startsWith("Arrow")) {
      await browser.keys(Array(keys.length).fill("Backspace"));
      await sleep(200);
      await takeSamples(browser);
    }
  }
} finally {
  damage?.stop();
  await app.stop();
  profile.remove();
}
