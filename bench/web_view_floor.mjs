// What WebKitGTK itself costs on this machine: a window holding nothing but a web view with the
// program's settings, showing one line (bench/lib/bare_web_view.c). Its start to the first drawn
// frame, the frame that adds one letter, and its memory with its web-view processes at idle are
// the floor under the program's own figures, printed beside the goals they bound. Not a test: it
// prints figures. Run it through bench/web_view_floor.sh.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { harness, loadAverage, median, processTree, report, sleep } from "./lib/measure.mjs";

const runs = Number(process.argv[2] ?? 5);
const program = process.argv[3];
const settleMs = Number(process.env.VELLORA_BENCH_SETTLE_MS ?? 15000);

/** One start: resolves with the start to the first drawn frame, the frame figures and the memory. */
async function measureOnce(profile) {
  const startedAt = Date.now();
  const child = spawn(program, [], { env: harness.profileEnv(profile), stdio: ["ignore", "pipe", "ignore"] });
  const lines = createInterface({ input: child.stdout });
  const result = {};
  try {
    for await (const line of lines) {
      const [what, first, second] = line.split(" ");
      if (what === "painted") result.painted = Number(first) - startedAt;
      if (what === "frame") {
        result.frame = { median: Number(first), p95: Number(second) };
        break;
      }
    }
    await sleep(settleMs);
    result.memory = processTree(child.pid);
    return result;
  } finally {
    child.kill("SIGTERM");
    await new Promise((resolveExit) => (child.exitCode !== null ? resolveExit() : child.once("exit", resolveExit)));
  }
}

const profile = harness.createProfile();
try {
  await measureOnce(profile); // the first start leaves the web view's storage in place, as on a used profile
  const results = [];
  const loads = [loadAverage()];
  for (let run = 0; run < runs; run++) {
    await sleep(1000);
    results.push(await measureOnce(profile));
  }
  loads.push(loadAverage());
  const totalMB = (rows) => rows.reduce((sum, row) => sum + row.pss, 0) / 1024;
  const writtenMB = (rows) => rows.reduce((sum, row) => sum + row.written, 0) / 1024;
  console.log(`A bare web view with the program's settings, ${runs} starts (load average before: ${loads[0]}; after: ${loads[1]})`);
  results.forEach((r, i) =>
    console.log(
      `  start ${i + 1}: first frame drawn ${r.painted} ms; a one-letter frame ${r.frame.median} ms (p95 ${r.frame.p95}); ` +
        `idle ${totalMB(r.memory).toFixed(0)} MB (${r.memory.map((row) => `${row.name} ${(row.pss / 1024).toFixed(0)}`).join(", ")}), ` +
        `written private ${writtenMB(r.memory).toFixed(0)} MB`,
    ),
  );
  console.log("  the floors, beside the goals of the program's own figures that they bound:");
  report("start to a one-line page drawn (median)", median(results.map((r) => r.painted)), 800, "ms");
  report("a frame adding one letter (median)", median(results.map((r) => r.frame.median)), 16, "ms");
  report("idle, program and web view (median)", median(results.map((r) => totalMB(r.memory))), 180, "MB");
} finally {
  profile.remove();
}
