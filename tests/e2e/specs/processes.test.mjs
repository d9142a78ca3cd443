// Nothing the program starts outlives it. Stand-in engines and SyncTeX tool whose version query
// hangs after starting processes of every kind (a background child, an orphan, one in a session of
// its own); the window opens, the installation is probed, and the program ends while the probes
// hang: killed with SIGKILL, or closed in order. None of the processes the probes started survives.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { startApp, closeApp } from "../lib/app.mjs";
import { processesWith, programPid } from "../lib/processes.mjs";

const probed = ["pdflatex", "xelatex", "lualatex", "synctex"];
const perProbe = 4; // the probe itself and the three it starts

/** A folder of stand-ins whose processes carry `VELLORA_E2E_TREE=<mark>`. */
function standIns(mark) {
  const bin = mkdtempSync(join(tmpdir(), "vellora-e2e-bin-"));
  const script = [
    "#!/bin/sh",
    `export VELLORA_E2E_TREE=${mark}`,
    "sleep 600 &",
    "( sleep 600 & )",
    "( setsid sleep 600 & )",
    "exec sleep 600",
    "",
  ].join("\n");
  for (const name of probed) {
    writeFileSync(join(bin, name), script);
    chmodSync(join(bin, name), 0o755);
  }
  return bin;
}

/** Polls until `count()` is 0; its last value otherwise (a killed process ends at once, the bound only stops a failing test). */
async function settlesAtZero(count, timeout = 60000) {
  const deadline = Date.now() + timeout;
  let left = count();
  while (left !== 0 && Date.now() < deadline) {
    await sleep(100);
    left = count();
  }
  return left;
}

describe("processes", () => {
  for (const ending of ["killed", "closed"]) {
    test(`a program ${ending} while its version probes hang leaves none of their processes`, async () => {
      const mark = `${process.pid}-${Date.now()}-${ending}`;
      const entry = `VELLORA_E2E_TREE=${mark}`;
      const bin = standIns(mark);
      const app = await startApp({ env: { PATH: `${bin}:${process.env.PATH}` } });
      let stopped = false;
      try {
        const pid = programPid(app.profile);
        assert.ok(pid, "the program's process was not found");
        // Not awaited: the answer comes only when the probes' time is up.
        await app.browser.execute(() => void window.__VELLORA_IPC__.invoke("detect_latex_installation", {}).catch(() => {}));
        // At least one probe of each program (the interface may ask for the installation too).
        const expected = probed.length * perProbe;
        const deadline = Date.now() + 60000;
        while (processesWith(entry).length < expected && Date.now() < deadline) await sleep(20);
        const started = processesWith(entry).length;
        assert.ok(started >= expected, `the probes did not all start: ${started} of ${expected} processes`);
        if (ending === "killed") {
          process.kill(pid, "SIGKILL");
        } else {
          await app.stop();
          stopped = true;
        }
        const left = await settlesAtZero(() => processesWith(entry).length);
        console.log(`processes left after the program was ${ending}: ${left} of ${started}`);
        assert.equal(left, 0);
      } finally {
        for (const pid of processesWith(entry)) process.kill(pid, "SIGKILL");
        if (stopped) app.profile.remove();
        else await closeApp(app);
        rmSync(bin, { recursive: true, force: true });
      }
    });
  }
});
