import { leavingInOrder } from "../../lib/inputOrder";
import { openDialog } from "../../lib/shell";
import { errorText } from "../../lib/utils";
import { useAppStore } from "../../store";

/** Asks for one folder; null when the user cancelled. */
export async function pickFolder(title: string): Promise<string | null> {
  const answer = await openDialog({ directory: true, multiple: false, title });
  return typeof answer === "string" ? answer : null;
}

/** Asks for a folder and opens it as the project; a cancelled dialog does nothing. Input given
 * after the click waits until the project shows (or the dialog is cancelled). */
export function openFolderAsProject(title: string): Promise<void> {
  return leavingInOrder(async () => {
    const { loadProject, setError } = useAppStore.getState();
    let folder: string | null;
    try {
      folder = await pickFolder(title);
    } catch (failure) {
      setError(`Could not open folder: ${errorText(failure)}`);
      return;
    }
    if (folder !== null) await loadProject(folder);
  });
}
