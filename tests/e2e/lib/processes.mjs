// The processes of a test's program, found through /proc: by an entry of their environment, and
// the program itself by its profile; and a load that keeps the machine busy.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { availableParallelism } from "node:os";

/** Ids of the running processes (zombies excepted) whose environment holds `entry`. */
export function processesWith(entry) {
  const pids = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      if (stat[stat.lastIndexOf(")") + 2] === "Z") continue;
      if (readFileSync(`/proc/${name}/environ`, "utf8").split("\0").includes(entry)) pids.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return pids;
}

/** The id of the program running with `profile` (its name is "vellora"). */
export function programPid(profile) {
  for (const pid of processesWith(`XDG_RUNTIME_DIR=${profile.runtime}`)) {
    try {
      if (readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "vellora") return pid;
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

/** Keeps every processor busy (a spinning child each, for two minutes at most) until the answer is
 * called, so that the page lags behind its input as on a loaded machine. */
export function keepCoresBusy() {
  const spin = "const end = Date.now() + 120000; while (Date.now() < end);";
  const children = Array.from({ length: availableParallelism() }, () =>
    spawn(process.execPath, ["-e", spin], { stdio: "ignore" }),
  );
  return () => children.forEach((child) => child.kill("SIGKILL"));
}
