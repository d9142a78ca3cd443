// A server that keeps sending, against the real program: for each kind of server call, how long
// the call takes to end, how it ends, and the program's peak memory meanwhile. Not a test: it
// prints figures. Run it through bench/server_replies.sh.
//
// The stand-in server (tests/server) answers the call with a reply that never ends (its "flood"
// action, 60 s at most). A run is stopped once the program holds more than VELLORA_BENCH_CAP_MB
// (3000 by default), and the figure says so.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { resolve } from "node:path";
import { harness, processTree, sleep, startTimed } from "./lib/measure.mjs";

const capMB = Number(process.env.VELLORA_BENCH_CAP_MB ?? 3000);
const only = process.env.VELLORA_BENCH_CASES?.split(",");
const { createProfile } = harness;

const server = spawn("python3", [resolve("tests/server/stand_in_server.py")], { stdio: ["pipe", "pipe", "inherit"] });
const ports = JSON.parse(await new Promise((done) => createInterface({ input: server.stdout }).once("line", done)));
const url = `http://127.0.0.1:${ports.http}`;
const control = (path, body) => fetch(`${url}/_control/${path}`, { method: "POST", body: JSON.stringify(body) });
const auth = { url, token: "bench" };

const cases = [
  { name: "connection test", method: "GET", path: "/v1/health", command: "server_health", args: { url } },
  { name: "project list", method: "GET", path: "/v1/projects", command: "cloud_list", args: { auth } },
  { name: "deletion", method: "DELETE", path: "/v1/projects/p1", command: "cloud_delete", args: { auth, id: "p1" } },
  { name: "download", method: "GET", path: "/v1/projects/p1", command: "cloud_download", args: { auth, id: "p1", parentDir: resolve("build/bench/server-replies") } },
].filter((c) => !only || only.includes(c.command));

/** Resident memory of the program's own process (not its web views), in MB. */
const programMB = (pid) => (processTree(pid).find((r) => r.pid === pid)?.pss ?? 0) / 1024;

console.log(`server replies that never end (stand-in at ${url}); the program's own memory (not its web views)`);
try {
  for (const c of cases) {
    // A fresh program for each case: a stopped run ends it.
    const profile = createProfile();
    const { app, pid } = await startTimed({ profile });
    await control("script", { method: c.method, path: c.path, action: "flood" });
    const baseline = programMB(pid);
    let peak = baseline;
    let stopped = null;
    const watch = setInterval(() => {
      peak = Math.max(peak, programMB(pid));
      if (peak > capMB && !stopped) {
        stopped = `stopped at ${capMB} MB`;
        process.kill(pid, "SIGKILL");
      }
    }, 100);
    const started = Date.now();
    let outcome;
    try {
      outcome = await app.browser.executeAsync(
        (command, args, done) => window.__VELLORA_IPC__.invoke(command, args).then(() => done("answered"), (e) => done(String(e))),
        c.command,
        c.args,
      );
    } catch (failure) {
      outcome = stopped ?? String(failure);
    }
    const elapsed = Date.now() - started;
    clearInterval(watch);
    await sleep(300);
    const after = programMB(pid);
    console.log(
      `${c.name.padEnd(16)} ended after ${(elapsed / 1000).toFixed(1)} s; program ${baseline.toFixed(0)} MB before, ` +
        `peak ${peak.toFixed(0)} MB, ${stopped ? "-" : after.toFixed(0)} MB after; answer: ${stopped ?? outcome}`,
    );
    await app.stop().catch(() => {});
    profile.remove();
  }
} finally {
  server.stdin.end();
}
