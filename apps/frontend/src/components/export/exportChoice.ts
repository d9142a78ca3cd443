// Keeping a copy of the open project outside the program: the whole project as a ZIP archive or
// its compiled PDF, written where the user chooses in the system's save dialog.
import { exportProject, fileExists } from "../../lib/commands";
import { formatSize } from "../../lib/format";
import { saveDialog } from "../../lib/shell";
import { baseName, failureMessage } from "../../lib/utils";
import { pdfPathFor } from "../../store";

export type ExportChoice = "zip" | "pdf";

export type ExportState =
  | { kind: "idle" }
  | { kind: "busy"; choice: ExportChoice }
  | { kind: "done"; text: string }
  | { kind: "error"; text: string };

export const noPdfYet = "There is no PDF yet. Compile the document first.";

/** The archive's suggested name: each run of characters unfit for file names becomes one "_". */
export function exportFileName(projectName: string): string {
  const name = projectName.replace(/[\\/:*?"<>|]+/g, "_").trim();
  return `${name === "" ? "project" : name}.zip`;
}

/** The PDF the dialog offers: the one in the preview, else the one beside the open file. */
export function exportPdfPath(pdfPath: string | null, currentFile: string | null): string | null {
  if (pdfPath) return pdfPath;
  return currentFile === null ? null : pdfPathFor(currentFile);
}

export interface ExportSubject {
  projectName: string;
  pdfPath: string | null;
}

const isCancel = (failure: unknown) => /cancel/i.test(failureMessage(failure));

/**
 * Runs one choice to its end state. `onBusy` is called once the save dialog is about to open
 * (after the PDF check), so the dialog can show the running choice.
 */
export async function runExport(
  choice: ExportChoice,
  { projectName, pdfPath }: ExportSubject,
  onBusy: () => void,
): Promise<ExportState> {
  if (choice === "pdf") {
    const exists = pdfPath !== null && (await fileExists(pdfPath).catch(() => false));
    if (!exists) return { kind: "error", text: noPdfYet };
  }
  onBusy();
  try {
    let dest: string | null;
    try {
      dest = await saveDialog(
        choice === "zip"
          ? { title: "Save project as ZIP", defaultPath: exportFileName(projectName), filters: [{ name: "ZIP archive", extensions: ["zip"] }] }
          : { title: "Save PDF", defaultPath: baseName(pdfPath as string), filters: [{ name: "PDF", extensions: ["pdf"] }] },
      );
    } catch (failure) {
      if (isCancel(failure)) return { kind: "idle" };
      throw failure;
    }
    if (typeof dest !== "string" || dest === "") return { kind: "idle" };
    const bytes = await exportProject(choice === "zip" ? { kind: "zip" } : { kind: "pdf", path: pdfPath as string }, dest);
    const what = choice === "zip" ? "the project as ZIP" : "the PDF";
    return { kind: "done", text: `Saved ${what} (${formatSize(bytes)}).` };
  } catch (failure) {
    return { kind: "error", text: failureMessage(failure) };
  }
}
