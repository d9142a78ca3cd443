// SyncTeX navigation between the editor and the preview: forward search marks the cursor's line
// in the PDF, inverse search opens the source line of a point of a page.
import { synctexForward, synctexInverse } from "../../lib/commands";
import { leavingInOrder } from "../../lib/inputOrder";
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
    const boxes = await synctexForward(pdfPath, currentFile, line, head - lineAt.from);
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
/** Input given after the click waits until the line shows, in whichever file holds it. */
export function showSource(page: number, x: number, y: number): Promise<void> {
  return leavingInOrder(async () => {
    const { pdfPath } = useAppStore.getState();
    if (!pdfPath) return;
    try {
      const position = await synctexInverse(pdfPath, page, x, y);
      if (!position) return;
      await useAppStore.getState().openDiagnostic({ severity: "info", file: position.file, line: position.line, message: "" });
    } catch (failure) {
      useAppStore.getState().setError(`Show source: ${errorText(failure)}`);
    }
  });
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
