// Stand-in for the PDF preview: names the PDF the store points at.
import { FileText } from "lucide-react";
import { baseName } from "../../lib/utils";
import { useAppStore } from "../../store";

export function PdfViewer() {
  const pdfPath = useAppStore((s) => s.pdfPath);
  return (
    <div className="flex h-full flex-col bg-muted/50">
      <div className="flex h-9 shrink-0 items-center border-b bg-card px-3">
        <span className="text-[11px] font-semibold uppercase tracking-wider text-muted-foreground">PDF</span>
      </div>
      <div className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center text-sm text-muted-foreground">
        <div className="flex aspect-[1/1.3] w-32 items-center justify-center rounded-md border bg-card shadow-sm">
          <FileText size={32} strokeWidth={1.25} className={pdfPath ? "text-primary" : undefined} />
        </div>
        {pdfPath ? (
          <span data-testid="pdf-path" className="selectable max-w-full truncate" title={pdfPath}>
            {baseName(pdfPath)}
          </span>
        ) : (
          <span>Compile to see the PDF here</span>
        )}
      </div>
    </div>
  );
}
