// The two ways out of a conflict with the cloud copy. Each asks first when something would be
// lost, waits for the native OK/Cancel box, and goes on only on OK.
import { confirmDiscard } from "../../lib/shell";
import { isUnsaved, useAppStore } from "../../store";

export const replaceUnsavedQuestion = "Replace your unsaved changes with the cloud version?";
export const overwriteCloudQuestion =
  "Overwrite the cloud copy with this device's version? Changes made on the other device will be lost.";

/** Takes the cloud version; with unsaved edits only once the user agreed to lose them. In a
 * conflict it replaces the files changed here too; a newer copy alone replaces only what the last
 * sync left, and an edit saved meanwhile turns it into a conflict. */
export async function takeCloudVersion(): Promise<void> {
  if (isUnsaved(useAppStore.getState()) && !(await confirmDiscard(replaceUnsavedQuestion))) return;
  const { sync, pullFromCloud } = useAppStore.getState();
  await pullFromCloud({ replaceChanges: sync.status === "conflict" });
}

/** Uploads this device's files over the cloud copy, once the user agreed. The agreement holds for
 * the open file too: its text, typed on a version that a download or another program replaced on
 * disk since, is written over that first. When that write fails the error bar says why, and
 * nothing is sent. */
export async function keepThisVersion(): Promise<void> {
  if (!(await confirmDiscard(overwriteCloudQuestion))) return;
  const state = useAppStore.getState();
  const { currentFile, changedOnDisk, sync } = state;
  const typedOnReplaced = sync.typedOnReplaced?.file === currentFile && isUnsaved(state);
  if (currentFile !== null && (changedOnDisk === currentFile || typedOnReplaced)) {
    if (!(await state.overwriteOpenFile())) return;
  }
  await useAppStore.getState().syncNow({ force: true });
}
