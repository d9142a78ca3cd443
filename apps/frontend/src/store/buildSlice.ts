// The compilation and what it leads to: the running build and its result, the PDF the preview
// shows, and the one-shot navigation requests between source and PDF (a line for the editor to
// show, boxes for the preview to mark). A build runs on this device or on the server, as the
// "Compile on" preference and the engines found here decide. However it ends (done, failed,
// stopped, timed out, refused), the project's files are listed again: a build writes and removes
// files (its PDF, the auxiliary files another engine wrote), and the Explorer shows the disk.
import * as commands from "../lib/commands";
import { compileRoute } from "../lib/cloud";
import { leavingInOrder } from "../lib/inputOrder";
import type { CompileResult, Diagnostic, ForwardBox } from "../lib/types";
import { projectOnScreen } from "./epoch";
import { textOf } from "./fileText";
import { compileSourceFor } from "./compileSource";
import { attemptInto } from "./errorBar";
import { pdfPathFor, samePath } from "./paths";
import type { Slice } from "./slice";

export interface RevealRequest {
  path: string;
  line: number;
  nonce: number;
}

export interface PdfHighlight {
  boxes: ForwardBox[];
  nonce: number;
}

/** What `openDiagnostic` needs: a diagnostic, or a source position dressed as one. */
export type DiagnosticTarget = Pick<Diagnostic, "file" | "line"> & Partial<Diagnostic>;

export interface BuildFields {
  /** The last compilation's result; null while one runs. */
  compileResult: CompileResult | null;
  /** The file the last compilation compiled: the open file, or the main file for a chapter. */
  compiledFile: string | null;
  /** The PDF the preview shows. */
  pdfPath: string | null;
  /** Raised each time a PDF is (re)announced: the preview reloads. */
  pdfRevision: number;
  /** A compilation started here is running. */
  isCompiling: boolean;
  /** Request to the editor to show a line of a file. */
  reveal: RevealRequest | null;
  /** Request to the preview to mark boxes. */
  pdfHighlight: PdfHighlight | null;
  /** SyncTeX searches waiting for a large SyncTeX file's first reading (the preview says so). */
  syncTexReadings: number;
}

export interface BuildActions {
  compile(): Promise<void>;
  showExistingPdf(source: string): Promise<void>;
  cancelCompile(): Promise<void>;
  openDiagnostic(target: DiagnosticTarget): Promise<void>;
  clearReveal(): void;
  highlightInPdf(boxes: ForwardBox[]): void;
  /** A search starts (+1) or stops (-1) waiting for a large SyncTeX file's first reading. */
  noteSyncTexReading(change: 1 | -1): void;
}

export const createBuildSlice: Slice<BuildFields & BuildActions> = (set, get) => {
  const attempt = attemptInto(set);

  return {
    compileResult: null,
    compiledFile: null,
    pdfPath: null,
    pdfRevision: 0,
    isCompiling: false,
    reveal: null,
    pdfHighlight: null,
    syncTexReadings: 0,

    async compile() {
      const { currentProject, currentFile, fileContent, selectedEngine, engines, cloudSettings } = get();
      if (!currentProject || !currentFile) {
        set({ error: "No file to compile" });
        return;
      }
      const source = compileSourceFor(currentProject, currentFile, textOf(fileContent));
      const shown = projectOnScreen.take();
      set({ isCompiling: true, compileResult: null, compiledFile: source, error: null });
      await attempt(
        async () => {
          const route = compileRoute(cloudSettings.compileMode, engines, selectedEngine);
          const result =
            route === "server"
              ? await commands.remoteCompile(source, selectedEngine)
              : await commands.compileDocument(source, {
                  engine: selectedEngine,
                  synctex: true,
                  interactionMode: "nonstop",
                });
          if (!shown()) return;
          const announcesPdf = result.success && typeof result.outputPdf === "string" && result.outputPdf !== "";
          set(
            announcesPdf
              ? { compileResult: result, pdfPath: result.outputPdf, pdfRevision: get().pdfRevision + 1 }
              : { compileResult: result },
          );
        },
        { current: shown },
      );
      set({ isCompiling: false });
      if (shown()) await get().refreshFiles();
    },

    async showExistingPdf(source) {
      const shown = projectOnScreen.take();
      const pdf = pdfPathFor(source);
      try {
        if (!(await commands.fileExists(pdf)) || !shown()) return;
        set({ pdfPath: pdf, pdfRevision: get().pdfRevision + 1 });
      } catch {
        // No PDF to show; nothing to report.
      }
    },

    async cancelCompile() {
      const succeeded = get().clearOnSuccess();
      if (await attempt(() => commands.cancelCompile())) succeeded();
    },

    openDiagnostic(target) {
      // The keys typed before the click reach the file before the cursor moves or the file goes.
      return leavingInOrder(async () => {
        // A problem the log gave no file for belongs to the file that was compiled.
        const targetPath = target.file || get().compiledFile || get().currentFile;
        if (!targetPath) return;
        const succeeded = get().clearOnSuccess();
        const current = get().currentFile;
        if (current === null || !samePath(targetPath, current)) {
          await get().loadFile(targetPath);
          const now = get().currentFile;
          if (now === null || !samePath(now, targetPath)) return;
        }
        if (target.line !== null && target.line !== undefined) {
          const nonce = (get().reveal?.nonce ?? 0) + 1;
          set({ reveal: { path: get().currentFile as string, line: target.line, nonce } });
        }
        succeeded();
      });
    },

    clearReveal() {
      set({ reveal: null });
    },

    highlightInPdf(boxes) {
      set({ pdfHighlight: { boxes, nonce: (get().pdfHighlight?.nonce ?? 0) + 1 } });
    },

    noteSyncTexReading(change) {
      set({ syncTexReadings: Math.max(0, get().syncTexReadings + change) });
    },
  };
};
