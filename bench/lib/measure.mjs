// What the benchmarks that drive the real program share: a start whose exact moment and process id
// are known, the proportional set size of the program and its web-view processes, the machine's
// load, and medians. Import it after setting VELLORA_BIN (the end-to-end harness reads it once).
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const realBinary = resolve(process.env.VELLORA_BIN ?? "build/release/vellora");
const wrapperDir = resolve("build/bench");
const wrapper = join(wrapperDir, "timed-vellora.sh");
mkdirSync(wrapperDir, { recursive: true });
// The driver starts this in place of the program: it notes the start (wall clock in nanoseconds)
// and its process id, which `exec` hands on to the program.
writeFileSync(
  wrapper,
  `#!/bin/sh\n[ -n "$VELLORA_BENCH_START" ] && echo "$(date +%s%N) $$" > "$VELLORA_BENCH_START"\nexec "${realBinary}" "$@"\n`,
);
chmodSync(wrapper, 0o755);
process.env.VELLORA_BIN = wrapper;

/** The end-to-end harness, loaded once VELLORA_BIN names the wrapper. */
export const harness = await import("../../tests/e2e/lib/app.mjs");
const { startApp } = harness;

/**
 * Starts the program (as the end-to-end harness does) and resolves with the app and `started`:
 * the wall-clock moment the process began, in milliseconds, and its pid.
 */
export async function startTimed({ profile, env = {} } = {}) {
  const marker = join(resolve("build/bench"), `start-${process.pid}-${Date.now()}.txt`);
  const app = await startApp({ profile, env: { ...env, VELLORA_BENCH_START: marker } });
  const [nanoseconds, pid] = readFileSync(marker, "utf8").trim().split(" ");
  return { app, startedAt: Number(BigInt(nanoseconds) / 1000000n), pid: Number(pid) };
}

/** Waits for the named mark of the page's performance timeline; its wall-clock time in ms. */
export async function markTime(browser, name, timeout = 60000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const at = await browser.execute((n) => {
      const entry = performance.getEntriesByName(n, "mark").at(-1);
      return entry ? performance.timeOrigin + entry.startTime : null;
    }, name);
    if (at !== null) return at;
    await sleep(20);
  }
  throw new Error(`the page never marked ${name}`);
}

function childrenOf(pid) {
  const kids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === pid) kids.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return kids;
}

/**
 * The process and all its descendants, each with its name, proportional set size and written
 * private size (heap, stacks, library data it has written) in kB. The proportional size divides
 * each shared page among all the processes that map it, the web view's other users on the
 * machine among them, so it falls as more web views run; the written private size does not.
 */
export function processTree(pid) {
  const rows = [];
  const field = (rollup, name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(rollup)?.[1] ?? 0);
  const visit = (p) => {
    try {
      const name = readFileSync(`/proc/${p}/comm`, "utf8").trim();
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      const pss = field(rollup, "Pss");
      const written = field(rollup, "Private_Dirty");
      rows.push({ pid: p, name, pss, written });
    } catch {
      return;
    }
    for (const child of childrenOf(p)) visit(child);
  };
  visit(pid);
  return rows;
}

/**
 * Processor time (user and system) spent so far by the process and its descendants, in ms, per
 * process name: a figure the machine's load changes far less than the wall clock.
 */
export function cpuTimes(pid) {
  const ticks = 100; // USER_HZ on Linux
  const times = {};
  const visit = (p) => {
    let stat;
    try {
      stat = readFileSync(`/proc/${p}/stat`, "utf8");
    } catch {
      return;
    }
    const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    times[name] = (times[name] ?? 0) + ((Number(fields[11]) + Number(fields[12])) * 1000) / ticks;
    for (const child of childrenOf(p)) visit(child);
  };
  visit(pid);
  return times;
}

/** Proportional set size of the program and its web-view processes, in MB. */
export function pssMB(pid) {
  return processTree(pid).reduce((sum, row) => sum + row.pss, 0) / 1024;
}

export const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** Prints a goal beside the measured figure. */
export function report(label, measured, goal, unit) {
  const met = measured <= goal ? "met" : "NOT met";
  console.log(`  ${label.padEnd(44)} ${measured.toFixed(unit === "MB" ? 0 : 0).padStart(6)} ${unit}   goal ≤ ${goal} ${unit}   (${met})`);
}

export { existsSync, sleep };
