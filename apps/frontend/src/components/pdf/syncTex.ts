// SyncTeX navigation between the editor and the preview: forward search marks the cursor's line
// in the PDF, inverse search opens the source line of a point of a page.
//
// A large SyncTeX file (millions of lines: a long book, or a crafted file) is read once after each
// build, which may take seconds. A search asks first without waiting for that reading: when it is
// needed, the native side says so at once, the preview shows that the data is being read, and the
// window goes on being used (input given after a click in the PDF no longer waits for the line to
// show); the search is then asked again, waiting, and its answer shown when it comes, unless a
// newer search of its kind has started meanwhile.
import { isSyncTexReading, synctexForward, synctexInverse } from "../../lib/commands";
import { leavingInOrder, startAction } from "../../lib/inputOrder";
import { errorText } from "../../lib/utils";
import { useAppStore } from "../../store";
import { getEditorView } from "../editor/editorBridge";
import type { SyncTexActions } from "../layout/SyncTexBar";
import type { PdfPoint } from "./syncGeometry";

let viewCentreProvider: (() => PdfPoint | null) | null = null;

/** The preview registers how to find the point in the middle of its view while it is shown. */
export function setViewCentreProvider(provider: (() => PdfPoint | null) | null): void {
  viewCentreProvider = provider;
}

const latest = { forward: 0, inverse: 0 };

/**
 * Runs `search` of the SyncTeX data of `pdfPath`, not waiting for a large file's first reading;
 * when that reading is needed, `reading` runs, the preview says that the data is being read, and
 * the search runs again, waiting. Answers null when a newer search of the same `kind` started
 * meanwhile, or the preview shows another PDF by then.
 */
async function searchedOnce<T>(
  kind: keyof typeof latest,
  pdfPath: string,
  search: (waitForReading: boolean) => Promise<T | { reading: true }>,
  reading: () => void = () => {},
): Promise<{ answer: T } | null> {
  const mine = ++latest[kind];
  const first = await search(false);
  if (!isSyncTexReading(first)) return { answer: first };
  reading();
  const store = useAppStore.getState();
  store.noteSyncTexReading(1);
  let answer: T | { reading: true };
  try {
    answer = await search(true);
  } finally {
    store.noteSyncTexReading(-1);
  }
  if (mine !== latest[kind] || useAppStore.getState().pdfPath !== pdfPath || isSyncTexReading(answer)) return null;
  return { answer };
}

/** Asks where the cursor's line lies in the PDF and marks it there; answers whether marks were asked for. */
export async function showInPdf(): Promise<boolean> {
  const { pdfPath, currentFile } = useAppStore.getState();
  const view = getEditorView();
  if (!pdfPath || !currentFile || !view) return false;
  const head = view.state.selection.main.head;
  const lineAt = view.state.doc.lineAt(head);
  const line = lineAt.number;
  const succeeded = useAppStore.getState().clearOnSuccess();
  try {
    const searched = await searchedOnce("forward", pdfPath, (wait) =>
      synctexForward(pdfPath, currentFile, line, head - lineAt.from, wait),
    );
    if (!searched) return false;
    const boxes = searched.answer;
    if (boxes.length === 0) {
      useAppStore
        .getState()
        .setError(`Line ${line} has no position in the PDF (empty line, comment, preamble, or not compiled yet).`);
      return false;
    }
    useAppStore.getState().highlightInPdf(boxes);
    succeeded();
    return true;
  } catch (failure) {
    useAppStore.getState().setError(`Show in PDF: ${errorText(failure)}`);
    return false;
  }
}

/** Opens the source line that produced a point of a page (x, y in PDF points from its top-left corner). */
/** Input given after the click waits until the line shows, in whichever file holds it, but for the
 * time a large SyncTeX file is first read: then it goes on where the focus is, also while the line
 * opens once the file is read (an opening no input given since started holds none of it). */
export async function showSource(page: number, x: number, y: number): Promise<void> {
  const inputGoesOn = startAction();
  try {
    const { pdfPath } = useAppStore.getState();
    if (!pdfPath) return;
    const searched = await searchedOnce("inverse", pdfPath, (wait) => synctexInverse(pdfPath, page, x, y, wait), inputGoesOn);
    const position = searched?.answer;
    if (!position) return;
    await leavingInOrder(() =>
      useAppStore.getState().openDiagnostic({ severity: "info", file: position.file, line: position.line, message: "" }),
    );
  } catch (failure) {
    useAppStore.getState().setError(`Show source: ${errorText(failure)}`);
  } finally {
    inputGoesOn();
  }
}

/** Opens the source line of the point in the middle of the preview's view. */
export async function showSourceOfView(): Promise<void> {
  const point = viewCentreProvider?.();
  if (point) await showSource(point.page, point.x, point.y);
}

/** What the SyncTeX strip between the editor and the preview runs. */
export const syncTexActions: SyncTexActions = {
  async showInPdf() {
    await showInPdf();
  },
  showSourceOfView,
};
