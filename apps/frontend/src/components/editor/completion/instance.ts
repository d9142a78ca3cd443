// The one completion extension shared by every LaTeX file, wired to the native side and the store.
import { checkLatexPackages, listProjectFiles } from "../../../lib/commands";
import { useAppStore } from "../../../store";
import { cachedFileLister, fileListerInput } from "./files";
import { latexCompletion } from "./latexCompletion";

export const listCompletionFiles = cachedFileLister(() => fileListerInput(useAppStore.getState()), listProjectFiles);

export const latexCompletionExtension = latexCompletion(checkLatexPackages, listCompletionFiles);
