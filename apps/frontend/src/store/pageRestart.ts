// The page's way back after its process ended (crashed, killed, out of memory). The shell reloads
// the page then, with a note of why (lib/shell.ts `pageRestart`, src/shell/gtk/page_restart.cpp),
// and the new page opens again what the old one had open: the project and file are kept in the
// page's session storage as they change, and session storage belongs to the window, not to the
// page's process. The edits the old page had not saved died with it; the new page says so,
// naming the file, beside why it was started again. A build the old page started is stopped: no
// page would take its result, and it would hold the next build off.
//
// An ordinary start (no note from the shell) opens on Home, whatever the record holds.
import * as commands from "../lib/commands";
import type { PageRestartReason } from "../lib/shell";
import { useAppStore, type AppState } from "./index";
import { projectFileName, samePath } from "./paths";
import { isUnsaved } from "./projectSlice";

/** What the page has open, as it would need to be opened again. */
export interface OpenWork {
  project: string | null;
  file: string | null;
  /** The open file holds edits not yet saved. */
  unsaved: boolean;
}

const workKey = "vellora.openWork";

type WorkStorage = Pick<Storage, "getItem" | "setItem">;

function openWorkOf(state: AppState): OpenWork {
  return { project: state.currentProject?.path ?? null, file: state.currentFile, unsaved: isUnsaved(state) };
}

/** Keeps the record of what is open up to date from now on (written only when it changes);
 * answers the function that stops it. */
export function recordOpenWork(store = useAppStore, storage: WorkStorage = sessionStorage): () => void {
  let written: OpenWork | null = null;
  // Called at every change of the store, keystrokes included: it compares three fields.
  const write = (state: AppState) => {
    const work = openWorkOf(state);
    if (written && work.project === written.project && work.file === written.file && work.unsaved === written.unsaved) return;
    written = work;
    try {
      storage.setItem(workKey, JSON.stringify(work));
    } catch {
      // No storage: a page started again opens on Home.
    }
  };
  write(store.getState());
  return store.subscribe(write);
}

/** What the page before had open, or null when nothing readable was recorded. */
export function readOpenWork(storage: WorkStorage = sessionStorage): OpenWork | null {
  try {
    const work: unknown = JSON.parse(storage.getItem(workKey) ?? "null");
    if (typeof work !== "object" || work === null) return null;
    const { project, file, unsaved } = work as Record<string, unknown>;
    const pathOrNull = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);
    return { project: pathOrNull(project), file: pathOrNull(file), unsaved: unsaved === true };
  } catch {
    return null;
  }
}

const what: Record<PageRestartReason, string> = {
  crashed: "The editor stopped unexpectedly and was started again.",
  memory: "The editor ran out of memory and was started again.",
  stopped: "The editor was stopped and started again.",
};

/** What the person is told once the page is back. */
export function restartNotice(reason: PageRestartReason, work: OpenWork | null, buildStopped: boolean): string {
  const kept =
    work?.unsaved && work.file !== null
      ? `Your unsaved changes to '${projectFileName(work.file, work.project)}' were lost; your files are as they were last saved.`
      : "Your files are as they were last saved.";
  return [what[reason], kept, ...(buildStopped ? ["The build that was running was stopped."] : [])].join(" ");
}

/** Opens again what the page before had open and says what happened, in the error bar (after the
 * reason any step failed, such as a project folder gone meanwhile). */
export async function restoreAfterRestart(reason: PageRestartReason, work: OpenWork | null, store = useAppStore) {
  const buildStopped = await commands.cancelCompile().catch(() => false);
  if (work?.project) {
    await store.getState().loadProject(work.project);
    const { currentProject, currentFile, loadFile } = store.getState();
    if (work.file !== null && currentProject !== null && (currentFile === null || !samePath(currentFile, work.file)))
      await loadFile(work.file);
  }
  const notice = restartNotice(reason, work, buildStopped);
  const failure = store.getState().error;
  store.setState({ error: failure ? `${notice}\n\n${failure}` : notice });
}
