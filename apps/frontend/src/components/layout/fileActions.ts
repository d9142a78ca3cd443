import { isUnsaved, useAppStore } from "../../store";

/** Saves the open file with the editor's text as it is now; true when it was written. */
export async function saveOpenFile(): Promise<boolean> {
  const { currentFile, fileContent, saveFile } = useAppStore.getState();
  return currentFile !== null && (await saveFile(currentFile, fileContent));
}

/** Saves the open file and then compiles it; nothing while no file is open or one compiles. */
export async function saveAndCompile() {
  const state = useAppStore.getState();
  if (state.currentFile === null || state.isCompiling) return;
  const edited = isUnsaved(state);
  // A save of edits that failed stops here: the build would read the old text from disk and
  // show its result as this text's, and starting it would wipe the reason from the error bar.
  // Without edits the disk holds the text shown (a read-only file builds as it is), unless
  // another program changed it: that compiles once the person chose which text it holds.
  if (!(await saveOpenFile()) && (edited || useAppStore.getState().changedOnDisk !== null)) {
    // The build asked for did not happen: the earlier build's badge and problems go, as when a
    // build starts, or its OK would read as this text's. The preview keeps the earlier PDF, as
    // after any build that failed.
    useAppStore.setState({ compileResult: null });
    return;
  }
  await useAppStore.getState().compile();
}
