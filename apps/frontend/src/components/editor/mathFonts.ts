// KaTeX's fonts, fetched ahead of the first formula: a face that arrives while a formula is already
// on screen makes the page lay out and repaint again, a stall of a tenth of a second or more on
// the first keystroke or cursor move that shows a preview.

/** The faces that almost every formula draws with (text, italic letters, symbols, big operators). */
const commonFaces = [
  "normal 16px KaTeX_Main",
  "bold 16px KaTeX_Main",
  "italic 16px KaTeX_Main",
  "italic 16px KaTeX_Math",
  "normal 16px KaTeX_AMS",
  "normal 16px KaTeX_Size1",
  "normal 16px KaTeX_Size2",
  "normal 16px KaTeX_Size3",
  "normal 16px KaTeX_Size4",
];

let requested = false;

/** Starts loading the common faces once per page, after `delayMs`, so that opening a file stays quick. */
export function preloadMathFonts(fonts: FontFaceSet | undefined = document.fonts, delayMs = 1000): void {
  if (requested || fonts === undefined) return;
  requested = true;
  setTimeout(() => {
    for (const face of commonFaces) {
      // A face that cannot load leaves KaTeX with its fallback, as it would have anyway.
      fonts.load(face).catch(() => undefined);
    }
  }, delayMs);
}
