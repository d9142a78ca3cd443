// What the Explorer's header and row buttons do besides asking for a new file's name (the
// NewFileDialog): pick files to import, confirm a deletion. Without a folder they act on the
// project's root.
import { confirmBox, openDialog } from "../../lib/shell";
import type { DirectoryEntry } from "../../lib/types";
import { errorText } from "../../lib/utils";
import { useAppStore } from "../../store";
import { chosenPaths, deleteQuestion, importFilters } from "./tree";

export async function importFiles(folder?: string): Promise<void> {
  const { importFilesInto, setError } = useAppStore.getState();
  let answer: unknown;
  try {
    answer = await openDialog({
      multiple: true,
      directory: false,
      title: "Import files into the project",
      filters: importFilters,
    });
  } catch (failure) {
    setError(`Could not import: ${errorText(failure)}`);
    return;
  }
  await importFilesInto(chosenPaths(answer), folder);
}

export async function confirmDelete(entry: DirectoryEntry): Promise<void> {
  const { deletePath, setError } = useAppStore.getState();
  let confirmed: boolean;
  try {
    confirmed = await confirmBox(deleteQuestion(entry), {
      title: "Delete",
      kind: "warning",
      okLabel: "Delete",
      cancelLabel: "Cancel",
      defaultLabel: "Cancel",
    });
  } catch (failure) {
    setError(`Could not delete: ${errorText(failure)}`);
    return;
  }
  if (confirmed) await deletePath(entry.path);
}
