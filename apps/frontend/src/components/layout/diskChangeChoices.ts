// The two ways on when a save found the open file changed on disk by another program: write this
// text over it, or take the text on disk, which drops the edits only once the person agreed.
// Either may end a conflict with the cloud copy (the download was the other program), so the sync
// state is judged again after it.
import { confirmDiscard } from "../../lib/shell";
import { baseName } from "../../lib/utils";
import { isUnsaved, useAppStore } from "../../store";

export const dropEditsQuestion = (path: string) =>
  `Reload '${baseName(path)}' as it is on disk? Your unsaved edits will be lost.`;
export const reloadLabel = "Reload from disk";

/** Writes the editor's text over the file as it is on disk now. */
export async function overwriteOnDisk(): Promise<void> {
  if (await useAppStore.getState().overwriteOpenFile()) await useAppStore.getState().judgeSyncAgain();
}

/** Shows the file as it is on disk; with unsaved edits only once the person agreed to drop them. */
export async function reloadFromDisk(): Promise<void> {
  const state = useAppStore.getState();
  if (state.currentFile === null) return;
  if (isUnsaved(state) && !(await confirmDiscard(dropEditsQuestion(state.currentFile), reloadLabel))) return;
  await useAppStore.getState().reloadOpenFile();
  if (useAppStore.getState().changedOnDisk === null) await useAppStore.getState().judgeSyncAgain();
}
