// The cloud and sync state of the open project: whether it is linked to a server project and how
// the last exchange went, the server's project list, and the pending automatic upload after a save.
// Opening and closing a project reset it (see projectSlice.ts); the actions come with accounts.
import type { CloudProjectSummary } from "../lib/types";
import type { Slice } from "./slice";

export type SyncStatus = "idle" | "syncing" | "synced" | "conflict" | "error";

export interface SyncState {
  status: SyncStatus;
  linked: boolean;
  remote?: CloudProjectSummary | Record<string, unknown>;
  behind?: true;
  message?: string;
}

export interface SyncFields {
  sync: SyncState;
  cloudProjects: CloudProjectSummary[];
  cloudLoading: boolean;
  cloudError: string | null;
}

export const idleSync = (): SyncState => ({ status: "idle", linked: false });

// The pending automatic upload after a save (armed once accounts exist).
let autoSyncTimer: ReturnType<typeof setTimeout> | undefined;

export function clearAutoSyncTimer() {
  if (autoSyncTimer !== undefined) clearTimeout(autoSyncTimer);
  autoSyncTimer = undefined;
}

export const createSyncSlice: Slice<SyncFields> = () => ({
  sync: idleSync(),
  cloudProjects: [],
  cloudLoading: false,
  cloudError: null,
});
