// What the window needs before it may close: the open file saved and a pending upload sent. The
// shell asks for this on every way of closing the window (components/layout/useCloseRequests.ts)
// and closes only once the answer is yes, so nothing typed is lost without the person's say.
import { useAppStore } from "./index";
import { isUnsaved } from "./projectSlice";
import { sendPendingUpload } from "./syncSlice";
import { uploadsSettled } from "./uploads";

/** How long a closing window waits for uploads: a silent server never holds it for long. An
 * upload cut off here is sent when its project is next opened (uploads.ts). */
export const closingUploadLimitMs = 5000;

export type CloseVerdict = { close: true } | { close: false; file: string; reason: string };

export async function prepareWindowClose(): Promise<CloseVerdict> {
  const { getState } = useAppStore;
  // Typing during the save leaves the file unsaved again: save once more, a few times at most.
  for (let round = 0; round < 3 && isUnsaved(getState()); round++) {
    const { currentFile, fileContent, saveFile } = getState();
    if (currentFile === null) break;
    if (!(await saveFile(currentFile, fileContent))) {
      return { close: false, file: currentFile, reason: getState().error ?? "" };
    }
  }
  sendPendingUpload(getState());
  await uploadsSettled(closingUploadLimitMs);
  return { close: true };
}
