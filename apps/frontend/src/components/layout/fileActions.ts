import { useAppStore } from "../../store";

/** Saves the open file with the editor's text as it is now. */
export async function saveOpenFile() {
  const { currentFile, fileContent, saveFile } = useAppStore.getState();
  if (currentFile !== null) await saveFile(currentFile, fileContent);
}

/** Saves the open file and then compiles it; nothing while no file is open or one compiles. */
export async function saveAndCompile() {
  const { currentFile, isCompiling } = useAppStore.getState();
  if (currentFile === null || isCompiling) return;
  await saveOpenFile();
  await useAppStore.getState().compile();
}
