// What the window needs before it may close: the open file saved and a pending upload sent. The
// shell asks for this on every way of closing the window (components/layout/useCloseRequests.ts)
// and closes only once the answer is yes, so nothing typed is lost without the person's say.
import { useAppStore } from "./index";
import { isUnsaved, saveRefusal } from "./projectSlice";
import { sendPendingUpload } from "./syncSlice";
import { uploadsSettled } from "./uploads";

/** How long a closing window waits for uploads: a silent server never holds it for long. An
 * upload cut off here is sent when its project is next opened (uploads.ts). */
export const closingUploadLimitMs = 5000;

export type CloseVerdict = { close: true } | { close: false; file: string; reason: string };

/** Saves the open file until it holds what the editor shows (a few rounds at most: typing
 * during a save leaves it unsaved again); the verdict when a save fails. */
async function saveOpenFile(): Promise<CloseVerdict | null> {
  const { getState } = useAppStore;
  for (let round = 0; round < 3 && isUnsaved(getState()); round++) {
    const { currentFile, fileContent, saveFile } = getState();
    if (currentFile === null) break;
    if (!(await saveFile(currentFile, fileContent))) {
      return { close: false, file: currentFile, reason: saveRefusal(getState(), currentFile) };
    }
  }
  return null;
}

export async function prepareWindowClose(): Promise<CloseVerdict> {
  const { getState } = useAppStore;
  const refused = await saveOpenFile();
  if (refused) return refused;
  sendPendingUpload(getState());
  await uploadsSettled(closingUploadLimitMs);
  // Whatever changed the text while the uploads went is saved too; the project's next sync
  // sends it.
  return (await saveOpenFile()) ?? { close: true };
}
