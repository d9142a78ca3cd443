// The cloud and sync state of the open project: whether it is linked to a server project and how
// the last exchange with the server went, the server's project list for Home, and the pending
// automatic upload after a save. Every step decides here; the native side carries out the commands
// and keeps the link file.
//
// Rules that keep edits from being lost:
// - an automatic download never replaces unsaved edits: with edits in the editor, a newer cloud
//   copy is a conflict for the user to decide;
// - nor saved ones: the native side replaces a file only while it still holds what the last sync
//   left there, judged as it replaces it, and otherwise writes nothing and names the file, which
//   is a conflict too. Only "Use the cloud version" in a conflict replaces edits made here;
// - whenever a download has replaced files, the editor shows the open file as it now is on disk,
//   or keeps the text typed meanwhile marked unsaved on the text it was typed on, so that a save
//   of it over the downloaded text is refused as any write over a change on disk is;
// - a conflict ends only by the person's choice: no automatic upload is armed while it stands;
//   after each choice it is judged again, and it ends once what made it is gone;
// - uploads and downloads run one at a time, so an upload never starts from a link that another
//   upload is about to rewrite (which the server would take for a change made elsewhere), and
//   leaving a project never waits for its upload (uploads.ts);
// - an answer that arrives after the user went to another project is dropped (epoch.ts);
// - "synced" means the server has every change made here: a change made after an upload or a
//   download left, or after a comparison began, leaves the project with changes waiting
//   (changesHere.ts), whatever the server answered.
import * as commands from "../lib/commands";
import { canUseServer } from "../lib/cloud";
import { leavingInOrder } from "../lib/inputOrder";
import type { CloudProjectSummary, LinkStatus } from "../lib/types";
import { failureMessage } from "../lib/utils";
import { changesHere } from "./changesHere";
import { epochClock, projectOnScreen, projectOpenings, type StillCurrent } from "./epoch";
import { sameText } from "./fileText";
import { isUnsaved } from "./projectSlice";
import type { Slice } from "./slice";
import { oneAtATime, uploadProject } from "./uploads";

export type SyncStatus = "idle" | "syncing" | "synced" | "conflict" | "error";

/** The server's record of a project: a list item, an upload's answer or a conflict's current copy. */
export type RemoteProject = Partial<CloudProjectSummary> & Record<string, unknown>;

export interface SyncState {
  status: SyncStatus;
  linked: boolean;
  remote?: RemoteProject;
  /** A newer cloud copy exists and nothing here has changed. */
  behind?: true;
  message?: string;
  /** What made a conflict, when it was text typed in `file` on the version that a download then
   * replaced with `downloaded`: the link already names the cloud version, so only this tells the
   * conflict from an edit made here. It is gone once the file holds `downloaded` again and the
   * editor holds no text typed on the older version. */
  typedOnReplaced?: { file: string; downloaded: string };
}

export interface SyncFields {
  sync: SyncState;
  cloudProjects: CloudProjectSummary[];
  cloudLoading: boolean;
  cloudError: string | null;
}

export interface SyncOptions {
  /** Upload even when the project is not linked yet (the first upload creates the link). */
  link?: boolean;
  /** The server takes this device's files whatever its current version. */
  force?: boolean;
}

export interface PullOptions {
  /** Replace the files changed here since the last sync too ("use the cloud version"). */
  replaceChanges?: boolean;
}

export interface SyncActions {
  refreshSync(): Promise<void>;
  /** After a choice about the open file: a conflict, or a newer cloud copy, is judged again, so
   * that the banner goes once what made it is gone. */
  judgeSyncAgain(): Promise<void>;
  syncNow(options?: SyncOptions): Promise<void>;
  pullFromCloud(options?: PullOptions): Promise<void>;
  loadCloudProjects(): Promise<void>;
  openCloudProject(id: string): Promise<void>;
  deleteCloudProject(id: string): Promise<void>;
}

export const idleSync = (): SyncState => ({ status: "idle", linked: false });

export const autoSyncDelayMs = 4000;

export const messages = {
  conflictOnOpen: "Changed on another device and here.",
  updated: "Updated from another device",
  behind: "A newer version is in the cloud.",
  missing: "Not in the cloud any more. Sync to upload it again.",
  conflictOnUpload: "Changed on another device since your last sync.",
  downloaded: "Downloaded the cloud version",
  conflictWhileDownloading: "Edited here while the cloud version was downloading.",
} as const;

// The one pending automatic upload after a save.
let autoSyncTimer: ReturnType<typeof setTimeout> | undefined;

export function clearAutoSyncTimer() {
  if (autoSyncTimer !== undefined) clearTimeout(autoSyncTimer);
  autoSyncTimer = undefined;
}

export const autoSyncPending = () => autoSyncTimer !== undefined;

// Listings of the cloud projects: the one started last wins.
const listings = epochClock();

// Uploads of the open project: while one runs the sync state is its own, and a comparison with the
// cloud that began before an upload started is older news than the upload's answer.
const uploadStarts = epochClock();
// Each running upload, by the question whether its project is still on screen: the upload of a
// project left behind goes on, and says nothing about the one shown now.
const openUploads = new Set<StillCurrent>();
const uploadRunsOnScreen = () => [...openUploads].some((onScreen) => onScreen());

const newer = (remote: RemoteProject | undefined, status: LinkStatus) =>
  typeof remote?.updated_at === "number" && status.link !== null && remote.updated_at > status.link.updatedAt;

export const createSyncSlice: Slice<SyncFields & SyncActions> = (set, get) => {
  /** Keeps the previous fields and marks the failure. */
  const failed = (failure: unknown) => set({ sync: { ...get().sync, status: "error", message: failureMessage(failure) } });

  /** Downloads the linked project; true when the project is synced with the cloud copy after it,
   * false when it failed, went stale or found edits made here (before or while it ran). */
  async function pull({ replaceChanges = false }: PullOptions = {}): Promise<boolean> {
    if (!get().currentProject) return false;
    const onScreen = projectOnScreen.take();
    // An upload started meanwhile shows its own state and answers last.
    const shown = () => onScreen() && !uploadRunsOnScreen();
    set({ sync: { ...withoutMessage(get().sync), status: "syncing" } });
    // What the editor holds now: whatever is typed while the download runs is not replaced.
    const before = { file: get().currentFile, text: get().fileContent };
    const changedMeanwhile = changesHere.since();
    try {
      const summary = await oneAtATime(() => commands.cloudPullCurrent(replaceChanges));
      if (!onScreen()) return false;
      const remote = { ...get().sync.remote, updated_at: summary.updated_at };
      if (summary.changed !== undefined) {
        // Edited here since the last sync: nothing was written, and the user decides.
        if (shown()) set({ sync: { status: "conflict", linked: true, remote, message: messages.conflictWhileDownloading } });
        return false;
      }
      // Files on disk have changed: the editor follows them first, even while an upload's state
      // is shown, so that it never shows as saved a text the disk no longer holds.
      const file = get().currentFile;
      let typedOnOlderText = false;
      let downloadedText: string | undefined;
      if (file !== null) {
        const { content } = await commands.readFile(file);
        downloadedText = content;
        if (!onScreen()) return false;
        const state = get();
        if (state.currentFile === file) {
          const typedMeanwhile =
            isUnsaved(state) && (state.currentFile !== before.file || !sameText(state.fileContent, before.text));
          // Edits typed during the download stay in the editor, unsaved, on the text they were typed
          // on. When the download replaced that text, saving them would write them over the other
          // device's version unasked: the save is refused as for any file changed on disk, and the
          // person decides.
          typedOnOlderText = typedMeanwhile && !sameText(state.savedContent, content);
          if (!typedMeanwhile) set({ fileContent: content, savedContent: content, changedOnDisk: null });
        }
      }
      await get().refreshFiles();
      if (file !== null && onScreen()) await get().showExistingPdf(file);
      if (!shown()) return false;
      if (typedOnOlderText && file !== null) {
        set({
          sync: {
            status: "conflict",
            linked: true,
            remote,
            message: messages.conflictWhileDownloading,
            typedOnReplaced: { file, downloaded: downloadedText ?? "" },
          },
        });
        return false;
      }
      // A change saved here while the download ran (to a file it did not replace) waits to be sent.
      if (changedMeanwhile()) {
        set({ sync: { status: "idle", linked: true, remote } });
        return false;
      }
      set({ sync: { status: "synced", linked: true, remote, message: messages.downloaded } });
      return true;
    } catch (failure) {
      if (shown()) failed(failure);
      return false;
    }
  }

  return {
    sync: idleSync(),
    cloudProjects: [],
    cloudLoading: false,
    cloudError: null,

    async refreshSync() {
      if (!get().currentProject) return;
      const onScreen = projectOnScreen.take();
      const noUploadSince = uploadStarts.take();
      // Written only while no upload runs or has run since this comparison began.
      const shown = () => onScreen() && noUploadSince() && !uploadRunsOnScreen();
      const changedMeanwhile = changesHere.since();
      try {
        let status = await commands.cloudLinkStatus();
        if (!shown()) return;
        if (!status.linked || status.link === null) {
          set({ sync: idleSync() });
          return;
        }
        const link = status.link;
        set({ sync: { status: "idle", linked: true } });
        if (!canUseServer()) return;
        const list = await commands.cloudList();
        if (!shown()) return;
        const remote: RemoteProject | undefined = list.find((p) => p.id === link.id);
        if (!remote) {
          set({ sync: { status: "idle", linked: true, message: messages.missing } });
          return;
        }
        if (newer(remote, status) && status.localChanges) {
          // Files changed on both sides may still be the same files (an upload the server stored
          // although its answer was lost): then the link takes the cloud copy's version.
          status = await oneAtATime(() => commands.cloudMatchCurrent());
          if (!shown()) return;
        }
        // Unsaved edits in the editor count as changes here too, and so does a change made while
        // this comparison ran, which the link status may not have seen.
        const localChanges = status.localChanges || isUnsaved(get()) || changedMeanwhile();
        if (newer(remote, status)) {
          if (localChanges) {
            set({ sync: { status: "conflict", linked: true, remote, message: messages.conflictOnOpen } });
          } else if (get().cloudSettings.autoSync) {
            set({ sync: { status: "idle", linked: true, remote } });
            if (await pull()) set({ sync: { status: "synced", linked: true, remote, message: messages.updated } });
          } else {
            set({ sync: { status: "idle", linked: true, remote, behind: true, message: messages.behind } });
          }
          return;
        }
        set({ sync: { status: localChanges ? "idle" : "synced", linked: true, remote } });
      } catch (failure) {
        if (shown()) failed(failure);
      }
    },

    async judgeSyncAgain() {
      const { sync, currentProject } = get();
      if (!currentProject || !sync.linked || (sync.status !== "conflict" && !sync.behind)) return;
      const cause = sync.typedOnReplaced;
      if (cause !== undefined) {
        // The link names the cloud version already: the conflict stands while the file, or the
        // editor's text, still holds what was typed on the version before it.
        const shown = projectOnScreen.take();
        let onDisk: string;
        try {
          ({ content: onDisk } = await commands.readFile(cause.file));
        } catch {
          return;
        }
        const state = get();
        if (!shown() || state.sync.typedOnReplaced !== cause) return;
        const typedOnOlder = state.currentFile === cause.file && !sameText(state.savedContent, cause.downloaded);
        if (typedOnOlder || !sameText(onDisk, cause.downloaded)) return;
      }
      await get().refreshSync();
    },

    async syncNow({ link = false, force = false } = {}) {
      const project = get().currentProject;
      if (!project || (!get().sync.linked && !link)) return;
      const shown = projectOnScreen.take();
      clearAutoSyncTimer();
      if (isUnsaved(get()) && get().currentFile !== null) {
        const saved = await get().saveFile(get().currentFile as string, get().fileContent);
        // The upload below carries this save; no second one after it.
        clearAutoSyncTimer();
        // Without it the upload would carry the file as it is on disk and show the text in the
        // editor as synced. Why it failed is shown already (the error bar, or the file changed on
        // disk), and the sync state stays as it was.
        if (!saved) return;
      }
      if (!shown()) return;
      set({ sync: { ...withoutMessage(get().sync), status: "syncing" } });
      uploadStarts.advance();
      const running = () => shown();
      openUploads.add(running);
      let outcome: Awaited<ReturnType<typeof uploadProject>> | undefined;
      let failure: unknown;
      // Until the call has left, every change counts as one the upload may not carry.
      let changedSinceRead = () => true;
      try {
        outcome = await uploadProject(project, force, () => (changedSinceRead = changesHere.since()));
      } catch (caught) {
        failure = caught;
      } finally {
        openUploads.delete(running);
      }
      // The last upload to end tells; one still running keeps showing "syncing".
      if (!shown() || uploadRunsOnScreen()) return;
      if (outcome === undefined) return failed(failure);
      const remote = (outcome.status === "conflict" ? outcome.current : outcome.meta) ?? undefined;
      if (outcome.status === "conflict") {
        set({ sync: { status: "conflict", linked: true, remote, message: messages.conflictOnUpload } });
      } else {
        // The server has what the upload read; a change made since waits for the next one.
        set({ sync: { status: changedSinceRead() ? "idle" : "synced", linked: true, remote } });
      }
    },

    async pullFromCloud(options) {
      await pull(options);
    },

    async loadCloudProjects() {
      const latest = listings.advance();
      if (!canUseServer()) {
        set({ cloudProjects: [], cloudError: null, cloudLoading: false });
        return;
      }
      set({ cloudLoading: true, cloudError: null });
      try {
        const projects = await commands.cloudList();
        if (latest()) set({ cloudProjects: projects });
      } catch (failure) {
        if (latest()) set({ cloudError: failureMessage(failure) });
      }
      if (latest()) set({ cloudLoading: false });
    },

    openCloudProject(id) {
      // Input given after the click waits for the download too, until the project shows.
      return leavingInOrder(async () => {
        const latest = projectOpenings.take();
        set({ isLoading: true, error: null });
        let folder: string;
        try {
          folder = await commands.cloudDownload(id);
        } catch (failure) {
          if (latest()) set({ error: `Could not open the cloud project: ${failureMessage(failure)}`, isLoading: false });
          return;
        }
        // Another project was opened meanwhile: the download stays on disk, the screen stays as it is.
        if (latest()) await get().loadProject(folder);
      });
    },

    async deleteCloudProject(id) {
      try {
        await commands.cloudDelete(id);
        set({ cloudProjects: get().cloudProjects.filter((p) => p.id !== id) });
      } catch (failure) {
        set({ cloudError: failureMessage(failure) });
      }
    },
  };
};

function withoutMessage(sync: SyncState): SyncState {
  const { message: _message, ...rest } = sync;
  return rest;
}

/** Before the project leaves the screen: a pending automatic upload starts now. Nothing waits for
 * it here (see uploads.ts for what does). */
export function sendPendingUpload(state: { sync: SyncState; syncNow(): Promise<void> }) {
  const pending = autoSyncPending() && state.sync.linked;
  clearAutoSyncTimer();
  if (pending) void state.syncNow();
}

/** After a save: with a linked project, automatic sync on and the server usable, uploads 4 s
 * after the last of a run of saves. Not during a conflict with the cloud copy, which only the
 * person's choice ends: an upload the server takes would end it by dropping the other device's
 * version. */
export function armAutoSync(state: { sync: SyncState; cloudSettings: { autoSync: boolean }; syncNow(): Promise<void> }) {
  if (!state.sync.linked || state.sync.status === "conflict" || !state.cloudSettings.autoSync || !canUseServer()) return;
  clearAutoSyncTimer();
  const { syncNow } = state;
  autoSyncTimer = setTimeout(() => {
    autoSyncTimer = undefined;
    void syncNow();
  }, autoSyncDelayMs);
}
