// The preview's use of pdf.js. Its display layer is loaded on first use; the parsing runs in
// pdf.js's own worker module, bundled as a file of the interface. The worker is handed over as a
// port, so pdf.js can never fall back to parsing on the page's thread.
import type { PDFPageProxy, RenderTask } from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import type { PageSize } from "./pageLayout";
import type { OpeningTask } from "./pdfLoader";

export interface PdfDocument {
  pages: PDFPageProxy[];
  sizes: PageSize[];
}

export type { RenderTask };

async function pdfjs() {
  const lib = await import("pdfjs-dist");
  if (!lib.GlobalWorkerOptions.workerPort) {
    lib.GlobalWorkerOptions.workerPort = new Worker(workerUrl, { type: "module" });
  }
  return lib;
}

/** Opens a PDF from its bytes and reads every page's size (cheap: no page is drawn). */
export function openPdf(bytes: Uint8Array): OpeningTask<PdfDocument> {
  let destroyed = false;
  let destroyTask: (() => Promise<void>) | null = null;
  const promise = pdfjs().then(async (lib) => {
    if (destroyed) throw new Error("The PDF was closed while it opened");
    const task = lib.getDocument({ data: bytes, useSystemFonts: false, disableFontFace: false });
    destroyTask = () => task.destroy();
    const document = await task.promise;
    const pages = await Promise.all(Array.from({ length: document.numPages }, (_, i) => document.getPage(i + 1)));
    const sizes = pages.map((page) => {
      const { width, height } = page.getViewport({ scale: 1 });
      return { width, height };
    });
    return { pages, sizes };
  });
  return {
    promise,
    destroy() {
      destroyed = true;
      return destroyTask ? destroyTask() : undefined;
    },
  };
}
