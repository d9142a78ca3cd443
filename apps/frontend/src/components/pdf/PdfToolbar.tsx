import { LoaderCircle, Maximize, Minimize, MoveHorizontal, RotateCw, ZoomIn, ZoomOut } from "lucide-react";
import type { ReactNode } from "react";
import { baseName, mergeClasses } from "../../lib/utils";
import { Tooltip, type TooltipSide } from "../ui/Tooltip";
import { zoomLabel, type Zoom } from "./zoom";

function ToolButton({
  label,
  icon,
  disabled = false,
  pressed,
  onClick,
  tooltipSide = "bottom",
}: {
  label: string;
  icon: ReactNode;
  disabled?: boolean;
  pressed?: boolean;
  onClick: () => void;
  tooltipSide?: TooltipSide;
}) {
  return (
    <Tooltip content={label} side={tooltipSide}>
      <button
        type="button"
        aria-label={label}
        aria-pressed={pressed}
        disabled={disabled}
        onClick={onClick}
        className={mergeClasses(
          "flex h-7 w-7 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-muted hover:text-foreground disabled:pointer-events-none disabled:opacity-40",
          pressed && "bg-muted text-foreground",
        )}
      >
        {icon}
      </button>
    </Tooltip>
  );
}

export function PdfToolbar({
  pdfPath,
  pageCount,
  loading,
  zoom,
  fullScreen,
  onZoom,
  onFit,
  onReload,
  onFullScreen,
}: {
  pdfPath: string | null;
  pageCount: number | null;
  loading: boolean;
  zoom: Zoom;
  fullScreen: boolean;
  onZoom: (direction: -1 | 1) => void;
  onFit: () => void;
  onReload: () => void;
  onFullScreen: () => void;
}) {
  const noPdf = pdfPath === null;
  return (
    <div className="flex h-9 shrink-0 items-center gap-0.5 border-b bg-card px-2 text-xs">
      <div data-testid="pdf-title" className="flex min-w-0 flex-1 items-center pr-1">
        <span className="truncate font-medium" dir="auto" title={pdfPath ?? undefined}>
          {pdfPath === null ? "PDF preview" : baseName(pdfPath)}
        </span>
        {pageCount !== null && (
          <span className="shrink-0 whitespace-pre text-muted-foreground">
            {` · ${pageCount} ${pageCount === 1 ? "page" : "pages"}`}
          </span>
        )}
        {loading && (
          <LoaderCircle size={13} role="img" aria-label="Loading PDF" className="ml-2 shrink-0 animate-spin text-muted-foreground" />
        )}
      </div>
      <ToolButton label="Zoom out" icon={<ZoomOut size={15} />} disabled={noPdf} onClick={() => onZoom(-1)} />
      <span data-testid="pdf-zoom" className="w-10 text-center tabular-nums text-muted-foreground">
        {zoomLabel(zoom)}
      </span>
      <ToolButton label="Zoom in" icon={<ZoomIn size={15} />} disabled={noPdf} onClick={() => onZoom(1)} />
      <ToolButton
        label="Fit width"
        icon={<MoveHorizontal size={15} />}
        disabled={noPdf}
        pressed={zoom === "fit"}
        onClick={onFit}
      />
      <ToolButton label="Reload PDF" icon={<RotateCw size={15} />} disabled={noPdf} onClick={onReload} />
      {/* At the window's right edge: its tooltip opens leftwards so that it stays on screen. */}
      {fullScreen ? (
        <ToolButton label="Exit full screen (Esc)" icon={<Minimize size={15} />} pressed onClick={onFullScreen} tooltipSide="left" />
      ) : (
        <ToolButton label="Full screen" icon={<Maximize size={15} />} onClick={onFullScreen} tooltipSide="left" />
      )}
    </div>
  );
}
