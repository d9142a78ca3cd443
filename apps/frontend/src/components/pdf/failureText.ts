// What the preview says when a PDF cannot be shown.

function isException(failure: unknown): failure is { name: unknown; message: unknown } {
  return typeof failure === "object" && failure !== null && "name" in failure && "message" in failure;
}

/** An exception as "Name: message"; anything else (a refused command's message) as its text. */
export function pdfFailureText(failure: unknown): string {
  const text = isException(failure) ? `${String(failure.name)}: ${String(failure.message)}` : String(failure);
  return /invalid ?pdf/i.test(text) ? `The file is not a valid PDF (${text}).` : text;
}
