// The one completion extension shared by every LaTeX file, wired to the native side and the store.
import { checkLatexPackages, listProjectFiles } from "../../../lib/commands";
import { useAppStore } from "../../../store";
import { cachedFileLister } from "./files";
import { latexCompletion } from "./latexCompletion";

export const listCompletionFiles = cachedFileLister(() => {
  const { currentProject, currentFile, filesVersion } = useAppStore.getState();
  return { projectPath: currentProject?.path ?? null, currentFile, filesVersion };
}, listProjectFiles);

export const latexCompletionExtension = latexCompletion(checkLatexPackages, listCompletionFiles);
