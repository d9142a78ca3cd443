// The preview's use of pdf.js. Its display layer is loaded on first use; the parsing runs in
// pdf.js's own worker module, bundled as a file of the interface and often started before
// (lib/pdfWorker.ts). The worker is handed over as a port, so pdf.js can never fall back to parsing
// on the page's thread.
//
// A document is ready as soon as its first page is. The other pages' sizes are read only once the
// column asks for them (after the pages in view are drawn), a few at a time so that a drawing
// asked for meanwhile never waits behind all of them.
//
// Glyphs are drawn from their outlines, not through font faces: handing each embedded font to the
// web view as a font face means converting it in the worker, then loading it and restyling the
// whole window on the page's thread, for every new document; on a long document that made the
// first page wait most of a second. Outlines are what the page draws either way.
import type { PDFDocumentProxy, PDFPageProxy, RenderTask } from "pdfjs-dist";
import type { PageSource } from "./pageColumn";
import type { PageSize } from "./pageLayout";
import type { OpeningTask } from "./pdfLoader";
import { takePdfWorker } from "../../lib/pdfWorker";

export type PdfDocument = PageSource;

export type { RenderTask };

/** Pages whose sizes are asked for at once. */
const sizeBatch = 16;

let loading: ReturnType<typeof load> | null = null;

async function load() {
  const worker = takePdfWorker();
  const lib = await import("pdfjs-dist");
  performance.mark("pdf:display-layer");
  lib.GlobalWorkerOptions.workerPort ??= worker;
  return lib;
}

/** pdf.js and its worker, started once; a failed start is tried again next time. */
function pdfjs() {
  loading ??= load().catch((failure: unknown) => {
    loading = null;
    throw failure;
  });
  return loading;
}

/** Starts loading pdf.js and its worker ahead of the first document, without waiting for it. */
export function warmUpPdfjs(): void {
  void pdfjs().catch(() => undefined);
}

function sizeOf(page: PDFPageProxy): PageSize {
  const { width, height } = page.getViewport({ scale: 1 });
  return { width, height };
}

/**
 * A document whose pages are fetched when asked for and whose sizes arrive in the background;
 * `stop` ends the reading of sizes.
 */
function pageSource(document: PDFDocumentProxy, first: PDFPageProxy): { source: PdfDocument; stop(): void } {
  const sizes: (PageSize | undefined)[] = Array.from({ length: document.numPages });
  sizes[0] = sizeOf(first);
  const listeners = new Set<() => void>();
  const fetch = async (number: number) => {
    const page = await document.getPage(number);
    sizes[number - 1] ??= sizeOf(page);
    return page;
  };
  let stopped = false;
  let reading = false;
  const readSizes = async () => {
    for (let from = 2; from <= document.numPages && !stopped; from += sizeBatch) {
      const to = Math.min(from + sizeBatch - 1, document.numPages);
      await Promise.all(Array.from({ length: to - from + 1 }, (_, i) => fetch(from + i)));
      for (const listener of listeners) listener();
    }
  };
  const source: PdfDocument = {
    count: document.numPages,
    sizes,
    page: (number) => (number === 1 ? first : fetch(number)),
    watchSizes(listener) {
      listeners.add(listener);
      if (!reading && !stopped) {
        reading = true;
        // A document destroyed meanwhile rejects its page requests: nothing more to do.
        void readSizes().catch(() => undefined);
      }
      return () => void listeners.delete(listener);
    },
  };
  const stop = () => {
    stopped = true;
    listeners.clear();
  };
  return { source, stop };
}

/** Opens a PDF from its bytes; ready once its first page is. */
export function openPdf(bytes: Uint8Array): OpeningTask<PdfDocument> {
  let destroyed = false;
  let destroyTask: (() => Promise<void>) | null = null;
  let stopSizes = () => {};
  const promise = pdfjs().then(async (lib) => {
    if (destroyed) throw new Error("The PDF was closed while it opened");
    performance.mark("pdf:open");
    const task = lib.getDocument({ data: bytes, useSystemFonts: false, disableFontFace: true });
    destroyTask = () => task.destroy();
    const document = await task.promise;
    performance.mark("pdf:document");
    const { source, stop } = pageSource(document, await document.getPage(1));
    performance.mark("pdf:first-page");
    stopSizes = stop;
    return source;
  });
  return {
    promise,
    destroy() {
      destroyed = true;
      stopSizes();
      return destroyTask ? destroyTask() : undefined;
    },
  };
}
