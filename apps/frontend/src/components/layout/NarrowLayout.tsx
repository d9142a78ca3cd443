import { FileCodeCorner, FileText, FolderTree } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { mergeClasses } from "../../lib/utils";
import { useAppStore } from "../../store";
import { SourceEditor } from "../editor/SourceEditor";
import { Explorer } from "../explorer/Explorer";
import { PdfViewer } from "../pdf/PdfViewer";
import { ProblemsPanel } from "../problems/ProblemsPanel";
import { ErrorBoundary } from "../ui/ErrorBoundary";

export type Pane = "files" | "editor" | "pdf";

const tabs = [
  { pane: "files", label: "Files", Icon: FolderTree },
  { pane: "editor", label: "Editor", Icon: FileCodeCorner },
  { pane: "pdf", label: "PDF", Icon: FileText },
] as const;

/** One pane at a time for narrow windows; all three stay mounted so they keep their state. */
export function NarrowLayout() {
  const currentFile = useAppStore((s) => s.currentFile);
  const pdfPath = useAppStore((s) => s.pdfPath);
  const pdfRevision = useAppStore((s) => s.pdfRevision);
  const [active, setActive] = useState<Pane>(() => (currentFile !== null ? "editor" : "files"));

  const previousFile = useRef(currentFile);
  useEffect(() => {
    if (currentFile !== null && currentFile !== previousFile.current) setActive("editor");
    previousFile.current = currentFile;
  }, [currentFile]);

  const previousRevision = useRef(pdfRevision);
  useEffect(() => {
    if (pdfRevision !== previousRevision.current && pdfPath !== null) setActive("pdf");
    previousRevision.current = pdfRevision;
  }, [pdfRevision, pdfPath]);

  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="relative min-h-0 flex-1">
        <div hidden={active !== "files"} className="absolute inset-0 flex flex-col">
          <ErrorBoundary area="file list">
            <Explorer />
          </ErrorBoundary>
        </div>
        <div hidden={active !== "editor"} className="absolute inset-0 flex flex-col">
          <div className="min-h-0 flex-1">
            <ErrorBoundary area="editor">
              <SourceEditor />
            </ErrorBoundary>
          </div>
          <ErrorBoundary area="Problems panel">
            <ProblemsPanel />
          </ErrorBoundary>
        </div>
        <div hidden={active !== "pdf"} className="absolute inset-0 flex flex-col">
          <ErrorBoundary area="PDF preview">
            <PdfViewer />
          </ErrorBoundary>
        </div>
      </div>
      <nav className="flex border-t bg-card pb-[env(safe-area-inset-bottom)]">
        {tabs.map(({ pane, label, Icon }) => (
          <button
            key={pane}
            type="button"
            aria-current={active === pane ? "page" : undefined}
            onClick={() => setActive(pane)}
            className={mergeClasses(
              "flex flex-1 flex-col items-center gap-0.5 py-1.5 text-[11px]",
              active === pane ? "text-primary" : "text-muted-foreground",
            )}
          >
            <Icon size={18} />
            {label}
          </button>
        ))}
      </nav>
    </div>
  );
}
