// The processes of a test's program, found through /proc: by an entry of their environment, and
// the program itself by its profile.
import { readFileSync, readdirSync } from "node:fs";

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
