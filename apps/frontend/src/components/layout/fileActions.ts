import { useAppStore } from "../../store";

/** Saves the open file with the editor's text as it is now; true when it was written. */
export async function saveOpenFile(): Promise<boolean> {
  const { currentFile, fileContent, saveFile } = useAppStore.getState();
  return currentFile !== null && (await saveFile(currentFile, fileContent));
}

/** Saves the open file and then compiles it; nothing while no file is open or one compiles. */
export async function saveAndCompile() {
  const { currentFile, isCompiling } = useAppStore.getState();
  if (currentFile === null || isCompiling) return;
  await saveOpenFile();
  // Another program changed the file: it compiles once the person chose which text it holds.
  if (useAppStore.getState().changedOnDisk !== null) return;
  await useAppStore.getState().compile();
}
