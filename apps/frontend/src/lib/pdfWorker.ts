// The parsing worker of pdf.js, which starts on its own, before pdf.js itself: fetching and
// compiling its module is the longest step before a first document, and it arrives only while
// the page's thread is free to take it in.
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";

let worker: Worker | null = null;
/** pdf.js has the worker: it stays, whatever comes. */
let taken = false;

/** Starts the worker unless it runs already (or the page has no workers). */
export function startPdfWorker(): void {
  if (worker || typeof Worker === "undefined") return;
  performance.mark("pdf:start");
  worker = new Worker(workerUrl, { type: "module" });
}

/** The worker, kept by pdf.js from now on. */
export function takePdfWorker(): Worker {
  startPdfWorker();
  taken = true;
  return worker as Worker;
}

/** Ends a worker started for a document that did not come. */
export function stopIdlePdfWorker(): void {
  if (!worker || taken) return;
  worker.terminate();
  worker = null;
}
