// What the program repaints, as the X server sees it drawn: starts the damage meter (damage_meter.c
// beside this file, built on first use) on the window's display and keeps every rectangle it reports.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, renameSync, statSync } from "node:fs";
import { join, resolve } from "node:path";

const repoRoot = resolve(import.meta.dirname, "../../..");
const source = join(repoRoot, "tests/e2e/lib/damage_meter.c");

/** The meter's executable, built into build/tools when missing or older than its source. */
function damageMeterPath() {
  const built = join(repoRoot, "build/tools/damage-meter");
  if (!existsSync(built) || statSync(built).mtimeMs < statSync(source).mtimeMs) {
    mkdirSync(join(repoRoot, "build/tools"), { recursive: true });
    // Built beside and renamed, so that a meter started meanwhile never runs a half-written file.
    const partial = `${built}.${process.pid}`;
    execFileSync("cc", ["-O2", "-Wall", "-Wextra", "-o", partial, source, "-lX11", "-lXdamage"], { stdio: "inherit" });
    renameSync(partial, built);
  }
  return built;
}

/**
 * Starts watching the windows now on the display. Resolves, once the meter watches, with
 * `{ rects, pixels, lastAt, stop }`: every rectangle drawn since (`{ x, y, width, height, at }`,
 * window coordinates, `at` from `Date.now()`), their summed area, and when the last one came.
 */
export async function startDamageMeter() {
  const child = spawn(damageMeterPath(), [], { stdio: ["ignore", "pipe", "inherit"] });
  const meter = { rects: [], pixels: 0, lastAt: 0, stop: () => child.kill() };
  let pending = "";
  await new Promise((resolveWatching, reject) => {
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`the damage meter ended (${code}) before it watched`)));
    child.stdout.on("data", (chunk) => {
      const lines = (pending + chunk).split("\n");
      pending = lines.pop();
      for (const line of lines) {
        if (line === "watching") {
          resolveWatching();
          continue;
        }
        const [x, y, width, height] = line.split(" ").map(Number);
        if (height === undefined) continue;
        const at = Date.now();
        meter.rects.push({ x, y, width, height, at });
        meter.pixels += width * height;
        meter.lastAt = at;
      }
    });
  });
  return meter;
}
