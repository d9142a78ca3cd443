// The processes of a test's program, found through /proc: by an entry of their environment, the
// program itself by its profile, and its children (the page's process among them); and a load that
// keeps the machine busy.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { availableParallelism } from "node:os";

/** The running processes (zombies excepted), each with its parent's id. */
function* runningProcesses() {
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    let fields;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    } catch {
      continue; // gone meanwhile
    }
    if (fields[0] !== "Z") yield { pid: Number(name), parent: Number(fields[1]) };
  }
}

/** A file of /proc/`pid`, or null once the process is gone. */
function procFile(pid, file) {
  try {
    return readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return null;
  }
}

/** Ids of the running processes (zombies excepted) whose environment holds `entry`. */
export function processesWith(entry) {
  const pids = [];
  for (const { pid } of runningProcesses()) {
    if (procFile(pid, "environ")?.split("\0").includes(entry)) pids.push(pid);
  }
  return pids;
}

/** The id of the program running with `profile` (its name is "vellora"). */
export function programPid(profile) {
  for (const pid of processesWith(`XDG_RUNTIME_DIR=${profile.runtime}`)) {
    if (procFile(pid, "comm")?.trim() === "vellora") return pid;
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

/** Ids and names of the running children of process `pid`. */
export function childrenOf(pid) {
  const children = [];
  for (const running of runningProcesses()) {
    const name = running.parent === pid ? procFile(running.pid, "comm") : null;
    if (name !== null) children.push({ pid: running.pid, name: name.trim() });
  }
  return children;
}

/** The id of the process that runs the page of the program `pid` (its WebKitWebProcess), or null. */
export function webProcessOf(pid) {
  // The kernel keeps 15 characters of a process's name.
  return childrenOf(pid).find((child) => child.name === "WebKitWebProces")?.pid ?? null;
}
