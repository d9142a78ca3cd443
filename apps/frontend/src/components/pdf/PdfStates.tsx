import { FileText, TriangleExclamationPoint } from "lucide-react";

/** `pdfName`: the PDF as the project names it, never its whole path on the machine. */
export function PdfFailure({ message, pdfName, onRetry }: { message: string; pdfName: string | null; onRetry: () => void }) {
  return (
    <div
      role="alert"
      className="selectable mx-auto mt-8 flex max-w-md gap-3 rounded-md border border-red-300 bg-red-50 p-4 text-sm text-red-800 dark:border-red-900 dark:bg-red-950/60 dark:text-red-200"
    >
      <TriangleExclamationPoint size={18} className="mt-0.5 shrink-0" />
      <div className="flex min-w-0 flex-col gap-1.5">
        <p className="font-medium">The PDF could not be displayed.</p>
        <p dir="auto" className="break-words">
          {message}
        </p>
        {pdfName !== null && (
          <p dir="ltr" className="break-all font-mono text-xs opacity-80" data-testid="pdf-failure-file">
            {pdfName}
          </p>
        )}
        <button
          type="button"
          onClick={onRetry}
          className="mt-1 self-start rounded-md border border-red-300 bg-white px-2.5 py-1 text-xs font-medium text-red-800 hover:bg-red-100 dark:border-red-800 dark:bg-transparent dark:text-red-200 dark:hover:bg-red-900/40"
        >
          Try again
        </button>
      </div>
    </div>
  );
}

export function PdfEmpty() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center text-sm text-muted-foreground">
      <FileText size={36} className="opacity-40" />
      <p>Compile (F5) to see the PDF here</p>
    </div>
  );
}
