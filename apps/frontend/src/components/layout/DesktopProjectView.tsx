import { SourceEditor } from "../editor/SourceEditor";
import { Explorer } from "../explorer/Explorer";
import { PdfViewer } from "../pdf/PdfViewer";
import { syncTexActions } from "../pdf/syncTex";
import { ProblemsPanel } from "../problems/ProblemsPanel";
import { ErrorBoundary } from "../ui/ErrorBoundary";
import { SidebarResizer } from "./SidebarResizer";
import { SyncTexBar } from "./SyncTexBar";

export function DesktopProjectView({
  sidebarWidth,
  onResizeSidebar,
}: {
  sidebarWidth: number;
  onResizeSidebar: (width: number) => void;
}) {
  return (
    <div className="flex h-full min-h-0">
      <aside style={{ width: sidebarWidth }} className="flex min-h-0 shrink-0 flex-col bg-muted/30">
        <ErrorBoundary area="file list">
          <Explorer />
        </ErrorBoundary>
      </aside>
      <SidebarResizer width={sidebarWidth} onResize={onResizeSidebar} />
      <div className="flex min-w-0 flex-1">
        <div className="flex min-w-0 flex-1 flex-col">
          <div className="min-h-0 flex-1">
            <ErrorBoundary area="editor">
              <SourceEditor />
            </ErrorBoundary>
          </div>
          <ErrorBoundary area="Problems panel">
            <ProblemsPanel />
          </ErrorBoundary>
        </div>
        <SyncTexBar actions={syncTexActions} />
        <section className="flex w-[45%] min-w-[260px] shrink-0 flex-col border-l" aria-label="PDF preview">
          <ErrorBoundary area="PDF preview">
            <PdfViewer />
          </ErrorBoundary>
        </section>
      </div>
    </div>
  );
}
