// Changes made here to the open project's files (a save, a new file, an import, a deletion), so
// that the sync state never calls a project synced while the server lacks one of them.
//
// Each change is counted when it is asked of the native side, before its answer: the native side
// carries out commands in the order they arrive, so an upload asked for after a change carries
// it, and one asked for before it may not. An exchange with the server takes the count when it
// leaves and asks afterwards whether a change came since; one that did leaves the project with
// changes waiting, whatever the server answered. A change that then fails counted all the same,
// which at worst offers an upload that has nothing new to send.
import type { SyncState } from "./syncSlice";

let made = 0;

export const changesHere = {
  /** Right before a change to the project's files is asked of the native side. */
  note() {
    made += 1;
  },
  /** The count now, as a question to ask later: has a change been asked for since? */
  since(): () => boolean {
    const at = made;
    return () => made !== at;
  },
};

/** After a change to the project's files here: a project shown as synced now has changes that
 * wait to be sent, as opening it again would show ("Click to sync now"), until an upload's answer
 * says the server has them. Any other state already says as much, or more. */
export function withChangesWaiting(sync: SyncState): SyncState {
  if (!sync.linked || sync.status !== "synced") return sync;
  return sync.remote === undefined ? { status: "idle", linked: true } : { status: "idle", linked: true, remote: sync.remote };
}
