// Runs the end-to-end spec files side by side, each on an X display of its own (a fresh Xvfb), so
// window-manager messages, focus and screenshots of one spec never reach another. Each spec's
// output is held and printed whole when it ends; a table of the files, their times and results
// closes the run, then the plain line "N passed, N failed" counting the tests of every file.
//
// Usage: node run-specs.mjs [spec files...]   (default: every specs/*.test.mjs)
// VELLORA_E2E_JOBS sets how many files run at once (default: twice the processors, at most 6:
// much of a file's time is spent waiting on the program's own limits).
import { spawn } from "node:child_process";
import { readdirSync } from "node:fs";
import { availableParallelism } from "node:os";
import { basename, join } from "node:path";

const here = import.meta.dirname;

// The files that take longest start first, so the run is not left waiting on one of them at its end.
// Measured on a busy machine; a file not named here starts after these, in name order.
const longestFirst = [
  "close", "pdf-rest-one-page", "pdf-rest-pages", "accounts", "sync", "silent-server", "sync-uploads", "cloud-reopen",
  "keys-leaving", "keys-projects", "sync-status", "keys-after-click", "page-process", "input-order",
  "sync-cutoff", "home", "sync-pull-save", "shell", "main-file", "disk-change", "accounts-cloud", "held-arrows",
  "bidi-blank-lines", "explorer", "completion", "settings", "main-road", "bidi-keys",
];

function specFiles(args) {
  if (args.length) return args;
  const rank = (file) => {
    const at = longestFirst.indexOf(basename(file, ".test.mjs"));
    return at === -1 ? longestFirst.length : at;
  };
  return readdirSync(join(here, "specs"))
    .filter((name) => name.endsWith(".test.mjs"))
    .sort()
    .map((name) => join("specs", name))
    .sort((a, b) => rank(a) - rank(b));
}

/** Starts an Xvfb on a display number it picks itself; resolves with { display, stop }. */
function startDisplay() {
  return new Promise((resolve, reject) => {
    const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    });
    let number = "";
    let errors = "";
    server.stderr.on("data", (chunk) => (errors += chunk));
    server.stdio[3].on("data", (chunk) => {
      number += chunk;
      if (!number.includes("\n")) return;
      const stop = () =>
        new Promise((done) => {
          if (server.exitCode !== null || server.signalCode !== null) return done();
          server.once("exit", () => done());
          server.kill("SIGTERM");
        });
      resolve({ display: `:${number.trim()}`, stop });
    });
    server.once("error", reject);
    server.once("exit", (code) => {
      if (!number.includes("\n")) reject(new Error(`Xvfb ended (${code}) before it took a display:\n${errors}`));
    });
  });
}

/** Counts from the test runner's closing lines ("# pass 3", "# fail 1"). */
function counts(output) {
  const count = (word) => {
    const found = output.match(new RegExp(`^# ${word} (\\d+)$`, "m"));
    return found ? Number(found[1]) : 0;
  };
  return { passed: count("pass"), failed: count("fail") };
}

async function runSpec(file) {
  const started = Date.now();
  let output = "";
  let code;
  let display;
  try {
    display = await startDisplay();
    code = await new Promise((resolve) => {
      const child = spawn(process.execPath, ["--test", "--test-force-exit", "--test-reporter=tap", file], {
        cwd: here,
        env: { ...process.env, DISPLAY: display.display },
        stdio: ["ignore", "pipe", "pipe"],
      });
      child.stdout.on("data", (chunk) => (output += chunk));
      child.stderr.on("data", (chunk) => (output += chunk));
      child.once("exit", (exitCode, signal) => resolve(exitCode ?? `signal ${signal}`));
    });
  } catch (error) {
    output += `\n${error.stack ?? error}\n`;
    code = "no display";
  } finally {
    await display?.stop();
  }
  const seconds = (Date.now() - started) / 1000;
  const { passed, failed } = counts(output);
  const ok = code === 0;
  process.stdout.write(`\n===== ${file}: ${ok ? "ok" : `FAILED (exit ${code})`} in ${seconds.toFixed(0)} s =====\n${output}`);
  // A file that failed without a failing test (it could not load, or ended on a signal) counts one.
  return { file, ok, seconds, passed, failed: ok ? failed : Math.max(failed, 1) };
}

async function main() {
  const files = specFiles(process.argv.slice(2));
  const jobs = Number(process.env.VELLORA_E2E_JOBS) || Math.min(6, 2 * availableParallelism());
  console.log(`Running ${files.length} spec files, ${jobs} at a time`);
  const queue = [...files];
  const results = [];
  const worker = async () => {
    for (let file = queue.shift(); file; file = queue.shift()) results.push(await runSpec(file));
  };
  await Promise.all(Array.from({ length: Math.min(jobs, files.length) }, worker));

  console.log("\n== end-to-end files ==");
  results.sort((a, b) => b.seconds - a.seconds);
  for (const r of results) {
    console.log(`${r.ok ? "ok    " : "FAILED"} ${r.seconds.toFixed(0).padStart(5)} s  ${r.file} (${r.passed} passed, ${r.failed} failed)`);
  }
  const passed = results.reduce((sum, r) => sum + r.passed, 0);
  const failed = results.reduce((sum, r) => sum + r.failed, 0);
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = results.every((r) => r.ok) ? 0 : 1;
}

await main();
