// The PDF preview: reads the PDF the store points at, has pdf.js parse it in its worker and shows
// its pages, redrawn when a new revision arrives, the zoom changes or the pane is resized.
import { LoaderCircle } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { readPdf } from "../../lib/commands";
import { mergeClasses } from "../../lib/utils";
import { projectFileName, useAppStore, type AppState } from "../../store";
import { pdfFailureText } from "./failureText";
import { PageColumn } from "./pageColumn";
import { openPdf, warmUpPdfjs, type PdfDocument } from "./pdfjs";
import { createPdfLoader, type LoadState, type PdfLoader } from "./pdfLoader";
import { centreOfView, clickedPoint, drawSyncMarks } from "./syncMarks";
import { setViewCentreProvider, showSource } from "./syncTex";
import type { DirectoryEntry, ForwardBox } from "../../lib/types";
import { PdfToolbar } from "./PdfToolbar";
import { PdfEmpty, PdfFailure } from "./PdfStates";
import { stepZoom, type Zoom } from "./zoom";

const isPdf = (entry: DirectoryEntry) => entry.isFile && entry.extension?.toLowerCase() === "pdf";

// pdf.js starts as soon as the project's folder shows a PDF, while the project view and its
// editor are still being put on screen (its worker may be running already: the store starts it
// when a project is asked for). This module is loaded with the project view, before the folder's
// listing comes back. A project without a PDF does not pay for pdf.js until its first compilation.
const pdfNearby = (state: AppState) => state.pdfPath !== null || state.files.some(isPdf);
if (pdfNearby(useAppStore.getState())) warmUpPdfjs();
else {
  const stopWatching = useAppStore.subscribe((state) => {
    if (!pdfNearby(state)) return;
    stopWatching();
    warmUpPdfjs();
  });
}

export function PdfViewer() {
  const pdfPath = useAppStore((s) => s.pdfPath);
  const projectPath = useAppStore((s) => s.currentProject?.path ?? null);
  const pdfRevision = useAppStore((s) => s.pdfRevision);
  const pdfHighlight = useAppStore((s) => s.pdfHighlight);
  const syncTexReading = useAppStore((s) => s.syncTexReadings > 0);
  const [view, setView] = useState<LoadState<PdfDocument>>({ kind: "empty" });
  const [zoom, setZoom] = useState<Zoom>("fit");
  const [reloads, setReloads] = useState(0);
  const [fullScreen, setFullScreen] = useState(false);
  const [paneWidth, setPaneWidth] = useState(0);
  const scrollRef = useRef<HTMLDivElement>(null);
  const columnRef = useRef<HTMLDivElement>(null);
  const loaderRef = useRef<PdfLoader | null>(null);
  const pagesRef = useRef<PageColumn | null>(null);
  // Forward-search boxes that arrived before their page was there.
  const pendingMarks = useRef<ForwardBox[] | null>(null);
  // The zoom and pane width of the latest render, for a document that becomes ready between renders.
  const current = useRef({ zoom, paneWidth });
  current.current = { zoom, paneWidth };
  const presentRef = useRef<((document: PdfDocument) => void) | null>(null);

  useEffect(() => {
    const scrollArea = scrollRef.current as HTMLDivElement;
    const column = columnRef.current as HTMLDivElement;
    const pages = new PageColumn(scrollArea, column, {
      onError(failure) {
        console.error("PDF preview failed to render", failure);
        pages.clear();
        setView({ kind: "error", message: pdfFailureText(failure) });
      },
      onReplaced() {
        const boxes = pendingMarks.current;
        if (boxes && drawSyncMarks(pages, scrollArea, boxes)) pendingMarks.current = null;
      },
    });
    pagesRef.current = pages;
    setViewCentreProvider(() => centreOfView(column, scrollArea));
    // A ready document is laid out at once, not a render later; the render that follows asks for
    // the same document, zoom and width again, which is then nothing new.
    let shown: { document: PdfDocument; zoom: Zoom; paneWidth: number } | null = null;
    const present = (document: PdfDocument) => {
      const { zoom, paneWidth } = current.current;
      if (paneWidth <= 0) return;
      if (shown && shown.document === document && shown.zoom === zoom && shown.paneWidth === paneWidth) return;
      shown = { document, zoom, paneWidth };
      void pages.show(document, zoom, paneWidth, window.devicePixelRatio || 1);
    };
    presentRef.current = present;
    const loader = createPdfLoader<PdfDocument>({
      read: readPdf,
      open: openPdf,
      onState(state) {
        // The old document may be gone already: its pages must not be drawn any more.
        if (state.kind === "ready") {
          pages.hold();
          present(state.document);
        } else if (state.kind !== "loading") {
          shown = null;
          pages.clear();
        }
        setView(state);
      },
    });
    const resize = new ResizeObserver(([entry]) => {
      setPaneWidth(Math.floor(entry.contentRect.width));
      pages.refresh();
    });
    resize.observe(scrollArea);
    loaderRef.current = loader;
    return () => {
      setViewCentreProvider(null);
      resize.disconnect();
      loader.dispose();
      pages.dispose();
      loaderRef.current = null;
      pagesRef.current = null;
      presentRef.current = null;
    };
  }, []);

  useEffect(() => {
    loaderRef.current?.load(pdfPath);
  }, [pdfPath, pdfRevision, reloads]);

  useEffect(() => {
    if (view.kind !== "ready" || paneWidth <= 0) return;
    presentRef.current?.(view.document);
  }, [view, zoom, paneWidth]);

  // Only a highlight asked for while the viewer is shown counts, not one it finds when it appears.
  const seenHighlight = useRef(pdfHighlight);
  useEffect(() => {
    if (!pdfHighlight || pdfHighlight === seenHighlight.current) return;
    seenHighlight.current = pdfHighlight;
    const pages = pagesRef.current;
    const drawn = pages !== null && drawSyncMarks(pages, scrollRef.current as HTMLDivElement, pdfHighlight.boxes);
    pendingMarks.current = drawn ? null : pdfHighlight.boxes;
  }, [pdfHighlight]);

  useEffect(() => {
    if (!fullScreen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setFullScreen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [fullScreen]);

  const reload = () => setReloads((n) => n + 1);
  const showPages = view.kind !== "error" && view.kind !== "empty";

  return (
    <div
      role="region"
      aria-label="PDF preview"
      className={mergeClasses("flex h-full min-h-0 flex-col bg-muted", fullScreen && "fixed inset-0 z-50 h-auto")}
    >
      <PdfToolbar
        pdfPath={pdfPath}
        pageCount={view.kind === "ready" ? view.document.count : null}
        loading={view.kind === "loading"}
        zoom={zoom}
        fullScreen={fullScreen}
        onZoom={(direction) => setZoom((z) => stepZoom(z, direction))}
        onFit={() => setZoom("fit")}
        onReload={reload}
        onFullScreen={() => setFullScreen((f) => !f)}
      />
      {syncTexReading && (
        // Over the pages, below the toolbar; clicks go through to the page under it.
        <div className="pointer-events-none relative z-10 h-0">
          <div
            role="status"
            data-testid="synctex-reading"
            title="This PDF's SyncTeX file is large: it is read once after each build. The editor can be used meanwhile."
            className="absolute left-1/2 top-2 flex max-w-[calc(100%-1rem)] -translate-x-1/2 items-center gap-1.5 rounded-full border bg-card px-3 py-1 text-xs text-muted-foreground shadow-sm"
          >
            <LoaderCircle size={13} aria-hidden className="shrink-0 animate-spin" />
            <span className="truncate">Reading SyncTeX data…</span>
          </div>
        </div>
      )}
      {/* The vertical scroll bar always keeps its room (with nothing to scroll it shows no thumb).
          Otherwise a page fitted to the width and about as tall as the pane brings the scroll bar,
          which narrows the pane, which fits a shorter page, which sends the scroll bar away, and so
          on every frame. The engine ignores scrollbar-gutter for these scroll bars. */}
      <div
        ref={scrollRef}
        data-testid="pdf-scroll"
        className="relative min-h-0 flex-1 overflow-x-auto overflow-y-scroll"
      >
        {view.kind === "error" && (
          <PdfFailure
            message={view.message}
            pdfName={pdfPath === null ? null : projectFileName(pdfPath, projectPath)}
            onRetry={reload}
          />
        )}
        {view.kind === "empty" && <PdfEmpty />}
        <div
          ref={columnRef}
          data-testid="pdf-pages"
          onClick={(event) => {
            const point = clickedPoint(event);
            if (point) void showSource(point.page, point.x, point.y);
          }}
          className={mergeClasses("relative min-w-full", !showPages && "hidden")}
        />
      </div>
    </div>
  );
}
