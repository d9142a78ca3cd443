// Uploads and downloads of the open project, and what keeps an upload from being lost or sent for
// the wrong project when the person leaves it.
//
// - Exchanges with the server run one at a time (`oneAtATime`), so an upload never starts from a
//   link that another exchange is about to rewrite.
// - Leaving a project never waits for its upload: going Home lets it run on; opening another
//   project waits only until every upload is on its way (`releaseUploads`), because the native
//   side uploads the project it has open when the call arrives. One still held up after a short
//   while (behind an exchange a silent server keeps) is given up unsent.
// - Closing the window waits for running uploads for a few seconds at most (`uploadsSettled`).
// - An upload is remembered per project folder (local storage) from its start until the server
//   has answered it. One given up, failed, or cut off by the program's end is sent again when the
//   project is next opened (`resumeLeftUpload`), unless the cloud copy has changed meanwhile, which
//   the usual comparison shows as a conflict instead.
import * as commands from "../lib/commands";
import { canUseServer } from "../lib/cloud";
import type { Project, PushOutcome } from "../lib/types";

let exchanges: Promise<unknown> = Promise.resolve();

export function oneAtATime<T>(exchange: () => Promise<T>): Promise<T> {
  const run = exchanges.then(exchange, exchange);
  exchanges = run.catch(() => undefined);
  return run;
}

interface RunningUpload {
  /** Resolves true once the call has left for the native side, false when it never will. */
  sent: Promise<boolean>;
  /** Settles when the upload has ended, however it ended. */
  done: Promise<unknown>;
  wanted: boolean;
}

const running = new Set<RunningUpload>();

/** Uploads `project`, the one the native side has open now, after the exchanges before it.
 * `leaving` is told when the call leaves for the native side, which reads the files after it. */
export function uploadProject(project: Project, force: boolean, leaving: () => void = () => {}): Promise<PushOutcome> {
  let markSent: (sent: boolean) => void = () => {};
  const upload: RunningUpload = {
    sent: new Promise<boolean>((resolve) => (markSent = resolve)),
    done: Promise.resolve(),
    wanted: true,
  };
  const stillWanted = () => {
    if (upload.wanted) {
      markSent(true);
      leaving();
    }
    return upload.wanted;
  };
  leftUploads.remember(project.path);
  const result = oneAtATime(() => commands.cloudPush(project.name, project.mainFile ?? null, force, stillWanted));
  upload.done = result.then(
    // The server has it, or has told of a newer copy: either way nothing is left to send.
    () => leftUploads.forget(project.path),
    () => undefined,
  );
  void upload.done.finally(() => {
    markSent(false);
    running.delete(upload);
  });
  running.add(upload);
  return result;
}

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** How long an opening waits for uploads still held up before it gives them up. */
export const releaseLimitMs = 2000;

/** Before the native side opens another project: every upload is on its way, or given up. */
export async function releaseUploads(limitMs = releaseLimitMs) {
  const pending = [...running];
  if (pending.length === 0) return;
  await Promise.race([Promise.all(pending.map((u) => u.sent)), delay(limitMs)]);
  for (const upload of pending) upload.wanted = false;
}

/** Waits for the running uploads, `limitMs` at most; true when they all ended. */
export async function uploadsSettled(limitMs: number): Promise<boolean> {
  const pending = [...running];
  if (pending.length === 0) return true;
  let ended = false;
  await Promise.race([Promise.all(pending.map((u) => u.done)).then(() => (ended = true)), delay(limitMs)]);
  return ended;
}

/** Project folders with an upload not yet answered by the server. */
export const leftUploads = (() => {
  const key = "vellora.pendingUploads";
  const read = (): string[] => {
    try {
      const stored: unknown = JSON.parse(localStorage.getItem(key) ?? "[]");
      return Array.isArray(stored) ? stored.filter((p): p is string => typeof p === "string") : [];
    } catch {
      return [];
    }
  };
  const write = (paths: string[]) => {
    try {
      if (paths.length === 0) localStorage.removeItem(key);
      else localStorage.setItem(key, JSON.stringify(paths));
    } catch {
      // Storage unavailable: the upload is simply not resumed.
    }
  };
  return {
    has: (path: string) => read().includes(path),
    remember(path: string) {
      const paths = read();
      if (!paths.includes(path)) write([...paths, path]);
    },
    forget(path: string) {
      const paths = read();
      if (paths.includes(path)) write(paths.filter((p) => p !== path));
    },
  };
})();

interface ResumeState {
  currentProject: Project | null;
  sync: { status: string; linked: boolean; remote?: unknown; behind?: true };
  cloudSettings: { autoSync: boolean };
  syncNow(): Promise<void>;
}

/** Once an opened project has been compared with its cloud copy: an upload left from before is
 * sent now when the copy here is the newer one (the comparison found changes here only). */
export function resumeLeftUpload(state: ResumeState, path: string) {
  const { currentProject, sync } = state;
  if (currentProject?.path !== path || !leftUploads.has(path)) return;
  // Nothing to send: the copies are the same, or the folder is no longer linked.
  if (!sync.linked || sync.status === "synced") return leftUploads.forget(path);
  const changedHereOnly = sync.linked && sync.status === "idle" && sync.remote !== undefined && !sync.behind;
  if (changedHereOnly && state.cloudSettings.autoSync && canUseServer()) void state.syncNow();
}
