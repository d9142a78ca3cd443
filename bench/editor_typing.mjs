// Typing in the middle of two 20,000-line files in the real program, with every editor feature at
// work: the live math preview, completion, right-to-left lines and (in the first) the marks of a
// compilation. One file is a writer's document of paragraphs, formulas and lists with errors all
// through it; the other is dense, math, bold words and a reference on nearly every line and not
// one blank line, so that work which grows with what surrounds the cursor shows. For each kind of
// keystroke it prints the time from the key to painted text beside the goal, how that splits into
// handling the key and drawing the next frame (and how much of the frame the page's own
// animation-frame callbacks take), the CPU time the program and its web process spent per key
// (which, unlike the wall clock, a machine busy with other work does not inflate much), and the
// pixels of the window repainted per key (which the machine's load does not change at all). Keys
// come 20 ms apart, then, for a letter in prose and in math, the completion list and a cursor
// move, at a person's pace (a key every 250 ms, each drawn on its own, the math preview after
// every letter), where each key's repainted pixels are given beside the most it should repaint:
// the caret's line and the popups open, where they were and where they are. Times start when the
// page begins handling the key event. Not a test: it prints figures. Run it through
// bench/editor_typing.sh. With VELLORA_BENCH_KEYS=window the keys come through the X server as a
// keyboard's do (the driver's reach the web view past the window's own input queue, which hands
// the page one key at a time); the Arabic line is left out then (the test display's keyboard has
// no Arabic keys).
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join, resolve } from "node:path";
import { answerDialogs, clickCompile, sleep, startApp, textOf, waitFor } from "../tests/e2e/lib/app.mjs";
import { startDamageMeter } from "../tests/e2e/lib/damage.mjs";
import { startXInput } from "../tests/e2e/lib/x_input.mjs";
import { denseDocument, documentProject, typingDocument } from "./lib/documents.mjs";

const lineCount = Number(process.argv[2] ?? 20000);
const work = resolve(process.argv[3] ?? "build/bench/editor-typing");
const goalMs = 16;
const samplesPerCase = Number(process.env.VELLORA_BENCH_SAMPLES ?? 40);
// A key every quarter second: slow enough for the math preview to be redrawn after each letter.
const personsPace = 250;
// VELLORA_BENCH_CASES="cursor down|completion" measures only the cases whose names it matches.
const onlyCases = new RegExp(process.env.VELLORA_BENCH_CASES ?? "");
// VELLORA_BENCH_DOCUMENTS="dense" types only in the documents whose titles it matches.
const onlyDocuments = new RegExp(process.env.VELLORA_BENCH_DOCUMENTS ?? "");

const throughWindow = process.env.VELLORA_BENCH_KEYS === "window";
/** The X names of the keys the cases press. */
const xNames = { ArrowRight: "Right", ArrowDown: "Down", Escape: "Escape", Backspace: "BackSpace", "\\": "backslash" };
let xInput = null;

/** Presses `keys` in turn (one key, or several typed one after the other), through the driver or
 * through the X server. */
async function pressKeys(browser, keys) {
  if (!throughWindow) return browser.keys(keys);
  xInput ??= startXInput();
  for (const key of Array.isArray(keys) ? keys : [keys]) await xInput.keys(xNames[key] ?? key);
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

/**
 * At a person's pace: the median of each key's figures, with its repainted pixels beside the most
 * it should repaint (the caret's line across the editor, and each popup open with its shadow).
 */
function reportPaced(name, { samples, pixels, bounds }, cpuPerKey) {
  const median = quantile(samples.map((s) => s.work), 0.5);
  const pixelsMedian = quantile(pixels, 0.5);
  const bound = quantile(bounds, 0.5);
  const k = (value) => `${Math.round(value / 1000)}k`;
  console.log(
    `    ${name.padEnd(44)} key to painted ${ms(median)} / ${ms(quantile(samples.map((s) => s.work), 0.95))} (goal ${goalMs} ms: ${median <= goalMs ? "met" : "missed"}); ` +
      `repainted ${k(pixelsMedian)} pixels per key, p95 ${k(quantile(pixels, 0.95))} ` +
      `(goal: at most the caret's line and the popups, ${k(bound)}: ${pixelsMedian <= bound ? "met" : "missed"}); ` +
      `CPU per key ${ms(cpuPerKey)} (${samples.length} keys)`,
  );
}

/** In the page: the boxes of the caret's line across the editor and of each open popup. */
const repaintBoxes = () => {
  const box = (element) => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom };
  };
  const editor = document.querySelector(".cm-editor");
  const line = document.querySelector(".cm-activeLine");
  const popups = {};
  for (const popup of document.querySelectorAll(".cm-tooltip")) popups[popup.className] = box(popup);
  return { editor: editor && box(editor), line: line && box(line), popups, scale: window.devicePixelRatio };
};

/**
 * The most a key should repaint, from the boxes before and after it: the caret's line across the
 * editor, and each popup open where it was and where it is (a popup that grows or moves repaints
 * both), with its shadow.
 */
function repaintBound(before, after) {
  const margin = 18; // a popup's shadow
  let area = after.editor && after.line ? (after.editor.right - after.editor.left) * (after.line.bottom - after.line.top) : 0;
  for (const [name, box] of Object.entries(after.popups)) {
    const was = before.popups[name] ?? box;
    const width = Math.max(box.right, was.right) - Math.min(box.left, was.left) + 2 * margin;
    const height = Math.max(box.bottom, was.bottom) - Math.min(box.top, was.top) + 2 * margin;
    area += width * height;
  }
  return area * after.scale ** 2;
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

/**
 * Sends keys one at a time, `pause` ms apart, and answers the samples with the pixels the window
 * repainted after each key (until the next one) and the most the key should have repainted.
 */
async function press(browser, keys, damage, pause) {
  const pixels = [];
  const bounds = [];
  const paced = pause >= personsPace;
  for (const key of keys) {
    const boxesBefore = paced ? await browser.execute(repaintBoxes) : null;
    const before = damage.pixels;
    await pressKeys(browser, key);
    await sleep(pause);
    // At a person's pace the key's frame is long drawn; what is open now is what it drew.
    if (paced) bounds.push(repaintBound(boxesBefore, await browser.execute(repaintBoxes)));
    pixels.push(damage.pixels - before);
  }
  await sleep(200);
  return { samples: await takeSamples(browser), pixels, bounds };
}

/** Deletes the `count` characters before the cursor. The same key sent again in one call is taken
 * as held down, and deletes once. */
async function erase(browser, count) {
  for (let i = 0; i < count; i++) await pressKeys(browser, "Backspace");
}

/** Opens `folder`, compiles it when asked, and types each case in its middle; prints the figures. */
async function measure(title, folder, places, { compile }) {
  if (!onlyDocuments.test(title)) return;
  const app = await startApp();
  const { browser, profile } = app;
  let damage = null;
  try {
    answerDialogs(profile, folder);
    await (await browser.$("//button[contains(., 'Open folder')]")).click();
    await waitFor(async () => (await textOf(browser, '[data-testid="open-file-name"]')) === "main.tex", {
      timeout: 60000,
      what: "main.tex to open",
    });
    let marks = "not compiled";
    if (compile) {
      const compileStart = Date.now();
      await clickCompile(browser);
      await waitFor(async () => (await browser.$$('[data-testid="problem-row"]')).length > 0, {
        timeout: 600000,
        interval: 500,
        what: "the compilation's problems",
      });
      const problems = (await browser.$$('[data-testid="problem-row"]')).length;
      marks = `compiled in ${((Date.now() - compileStart) / 1000).toFixed(0)} s, ${problems} problems marked in the editor`;
    }
    console.log(
      `Typing in ${title}, ${lineCount} lines (${marks}); load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`,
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
    damage = await startDamageMeter();
    await sleep(500);
    console.log(`  (${pids.length} processes measured; ${(idleRate * 1000).toFixed(0)} ms of CPU per second while idle, taken off)`);

    // Each case: its name, where it types, the keys (null: the completion list's own sequence),
    // and whether it is typed at a person's pace too.
    const cases = [
      ["a letter in a prose line", ...places.prose, "abcdefghij".repeat(4).slice(0, samplesPerCase).split(""), true],
      ["a letter inside inline math (preview shown)", ...places.math, "xyzxyzxyzx".repeat(4).slice(0, samplesPerCase).split(""), true],
      ...(throughWindow
        ? []
        : [["a letter in an Arabic line", ...places.arabic, "بتثجحخدذرز".repeat(4).slice(0, samplesPerCase).split(""), false]]),
      ["a command name with the completion list open", ...places.command, null, true],
      ["cursor right", ...places.right, Array(samplesPerCase).fill("ArrowRight"), true],
      ["cursor down", ...places.down, Array(samplesPerCase).fill("ArrowDown"), false],
    ];
    // Typed fast, keys reach the page before the previous one is drawn and their frames merge;
    // at a person's pace every key is drawn on its own (the math preview refreshes after each).
    const runs = [
      { pause: 20, heading: null, cases },
      { pause: personsPace, heading: `at a person's pace, a key every ${personsPace} ms:`, cases: cases.filter((c) => c[4]) },
    ];
    for (const { pause, heading, cases: chosen } of runs) {
      if (heading !== null && chosen.some(([name]) => onlyCases.test(name))) console.log(`  ${heading}`);
      for (const [name, line, column, keys] of chosen) {
        if (!onlyCases.test(name)) continue;
        await goToLine(browser, line, column);
        await takeSamples(browser);
        const cpuFrom = [cpuMs(pids), Date.now()];
        const pixelsFrom = damage.pixels;
        let pressed = keys?.length ?? 0;
        const typed = { samples: [], pixels: [], bounds: [] };
        const add = ({ samples, pixels, bounds }) => {
          typed.samples.push(...samples);
          typed.pixels.push(...pixels);
          typed.bounds.push(...bounds);
        };
        if (keys === null) {
          // "\te" opens the list; each further letter filters it while it stays open.
          while (typed.samples.length < samplesPerCase) {
            await pressKeys(browser, ["\\", "t", "e"]);
            await sleep(400);
            await takeSamples(browser);
            add(await press(browser, ["x", "t"], damage, pause));
            await pressKeys(browser, "Escape");
            await erase(browser, 4);
            await sleep(100);
            await takeSamples(browser);
            pressed += 10;
          }
        } else {
          add(await press(browser, keys, damage, pause));
        }
        const cpu = cpuMs(pids) - cpuFrom[0] - idleRate * (Date.now() - cpuFrom[1]);
        await sleep(100); // the meter's last lines
        if (pause >= personsPace) reportPaced(name, typed, cpu / pressed);
        else report(name, typed.samples, cpu / pressed, (damage.pixels - pixelsFrom) / pressed);
        // Put the text back as it was, so that each case starts from the same file.
        if (keys !== null && !keys[0].startsWith("Arrow")) {
          await erase(browser, keys.length);
          await sleep(200);
          await takeSamples(browser);
        }
      }
    }
  } finally {
    damage?.stop();
    xInput?.stop();
    xInput = null;
    await app.stop();
    profile.remove();
  }
}

const middle = Math.floor(lineCount / 2);

/** Line numbers (1-based) and columns of each case in the typing document: the block that holds the middle line. */
function typingPlaces() {
  const base = middle - ((middle - 6) % 20);
  return {
    prose: [base + 1, 20],
    math: [base + 1, 46],
    arabic: [base + 2, 10],
    command: [base + 15, 0],
    right: [base + 1, 0],
    down: [base - 20, 0],
  };
}

/** The same places in the dense document, found by their text from the middle on. */
function densePlaces(text) {
  const lines = text.split("\n");
  const after = (pattern, from = middle) => lines.findIndex((line, i) => i + 1 >= from && pattern.test(line)) + 1;
  const prose = after(/^Line \d+ of the text/);
  return {
    prose: [prose, 20],
    math: [prose, lines[prose - 1].indexOf("+")],
    arabic: [after(/^نص/), 10],
    command: [after(/^Line \d+ of the text/, prose + 1), 0],
    right: [prose, 0],
    down: [middle - 20, 0],
  };
}

const dense = denseDocument(lineCount);
await measure(
  "the typing document (paragraphs, formulas, lists)",
  documentProject(join(work, "typing"), typingDocument(lineCount)),
  typingPlaces(),
  { compile: true },
);
await measure(
  "the dense document (math, bold words and a reference on nearly every line, no blank line)",
  documentProject(join(work, "dense"), dense),
  densePlaces(dense),
  // Its first compilation warns of an undefined reference on nearly every line: tens of thousands
  // of problems would measure the problems list, not typing.
  { compile: false },
);
