// PDFs of two and of twelve pages in the preview come to rest at every window size, and every
// click on the first page shows its source (tests/e2e/lib/pdfAtRest.mjs).
import { previewAtRest } from "../lib/pdfAtRest.mjs";

previewAtRest("PDF preview of several pages at rest", [
  { pages: 2, zoom: "fit" },
  { pages: 12, zoom: "fit" },
]);
