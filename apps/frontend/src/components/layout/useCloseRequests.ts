// Answers the shell's close requests: the window closes once the open file is saved and a pending
// upload sent (store/windowClose.ts). Meanwhile the page takes no input and says it is closing
// (closingHold.ts): the shell hands the request on only once the page is done with the keys typed
// before it, however far behind the page is, and keeps those typed after it. When the save fails,
// the window stays, the error bar says why, and a native question offers to close without saving; Enter
// keeps the edits there, discarding them takes a click.
import { answerCloseRequest, closeRequestedEvent, confirmBox } from "../../lib/shell";
import { baseName } from "../../lib/utils";
import { prepareWindowClose } from "../../store/windowClose";
import { holdWhileClosing } from "./closingHold";
import { useShellEvent } from "./useShellEvent";

export const closeWithoutSavingQuestion = (file: string, reason: string) =>
  `Could not save ${baseName(file)}: ${reason}\n\nClose without saving? The changes will be lost.`;

let deciding = false;

async function onCloseRequested() {
  // The question of an earlier request is still open: it decides.
  if (deciding) return void (await answerCloseRequest(false));
  deciding = true;
  const hold = holdWhileClosing();
  try {
    const verdict = await prepareWindowClose();
    // Closing: the page stays held until the window is gone.
    if (verdict.close) return void (await answerCloseRequest(true));
    hold.release();
    await answerCloseRequest(false);
    const discard = await confirmBox(closeWithoutSavingQuestion(verdict.file, verdict.reason), {
      kind: "warning",
      okLabel: "Close without saving",
      cancelLabel: "Cancel",
      defaultLabel: "Cancel",
    });
    if (discard) await answerCloseRequest(true);
  } catch (failure) {
    hold.release();
    throw failure;
  } finally {
    deciding = false;
  }
}

export function useCloseRequests() {
  useShellEvent<null>(closeRequestedEvent, () => void onCloseRequested().catch(() => answerCloseRequest(false)));
}
