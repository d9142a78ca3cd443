// A one-page PDF in the preview comes to rest at every window size, fitted to the width or at a
// fixed zoom, and every click on it shows its source (tests/e2e/lib/pdfAtRest.mjs).
import { previewAtRest } from "../lib/pdfAtRest.mjs";

previewAtRest("PDF preview of one page at rest", [
  { pages: 1, zoom: "fit" },
  { pages: 1, zoom: 0.75 },
]);
