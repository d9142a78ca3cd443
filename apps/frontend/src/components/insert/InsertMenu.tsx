// The toolbar's Insert button and its popover: symbols, a quick table and a math scratch pad.
import { Eye, Sigma, Table2, X, type LucideIcon } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { mergeClasses } from "../../lib/utils";
import { useAppStore } from "../../store";
import { ErrorBoundary } from "../ui/ErrorBoundary";
import { Tooltip } from "../ui/Tooltip";
import { placeBeside, windowSize } from "../ui/placement";
import { narrowQuery, useMediaQuery } from "../ui/useMediaQuery";
import { MathPreviewPanel } from "./MathPreviewPanel";
import { QuickTablePanel } from "./QuickTablePanel";
import { SymbolPalette } from "./SymbolPalette";

type InsertTab = "symbols" | "table" | "preview";

const tabs: readonly (readonly [InsertTab, string, string, LucideIcon])[] = [
  ["symbols", "Symbols & snippets", "Symbols", Sigma],
  ["table", "Quick table", "Table", Table2],
  ["preview", "Math preview", "Preview", Eye],
];

// The popover's size on a wide window; a smaller window gets what it has room for.
const popoverWidth = 620;
const popoverHeight = 470;
const windowMargin = 8;

/** Under the Insert button, its right edge at the button's where there is room, inside the
 * window; as high as the room under the button allows (its panels scroll inside). */
function popoverPlace(button: HTMLElement): CSSProperties {
  const viewport = windowSize();
  const anchor = button.getBoundingClientRect();
  const below = anchor.top + anchor.height + 4;
  const width = Math.min(popoverWidth, viewport.width - 2 * windowMargin);
  const height = Math.max(0, Math.min(popoverHeight, viewport.height - below - windowMargin));
  const { left, top } = placeBeside(anchor, { width, height }, viewport, {
    side: "bottom",
    align: "end",
    gap: 4,
    margin: windowMargin,
  });
  return { left, top, width, height };
}

function Panel({ tab, onDone }: { tab: InsertTab; onDone: () => void }) {
  if (tab === "symbols") return <SymbolPalette />;
  if (tab === "table") return <QuickTablePanel onDone={onDone} />;
  return <MathPreviewPanel onDone={onDone} />;
}

export function InsertMenu() {
  const currentFile = useAppStore((s) => s.currentFile);
  const [open, setOpen] = useState(false);
  const [tab, setTab] = useState<InsertTab>("symbols");
  const narrow = useMediaQuery(narrowQuery);
  const anchor = useRef<HTMLDivElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const close = () => setOpen(false);
  const [place, setPlace] = useState<CSSProperties>({});

  useLayoutEffect(() => {
    if (!open || narrow || anchor.current === null) return;
    const button = anchor.current;
    const follow = () => setPlace(popoverPlace(button));
    follow();
    window.addEventListener("resize", follow);
    return () => window.removeEventListener("resize", follow);
  }, [open, narrow]);

  useEffect(() => {
    if (!open) return;
    const pressed = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!anchor.current?.contains(target) && !popover.current?.contains(target)) setOpen(false);
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", pressed);
    window.addEventListener("keydown", key);
    return () => {
      document.removeEventListener("mousedown", pressed);
      window.removeEventListener("keydown", key);
    };
  }, [open]);

  return (
    <div className="relative" ref={anchor}>
      <Tooltip content="Insert symbols, tables and snippets" side="bottom">
        <button
          type="button"
          aria-label="Insert"
          aria-expanded={open}
          disabled={currentFile === null}
          onClick={() => setOpen((o) => !o)}
          className={mergeClasses(
            "inline-flex items-center gap-1.5 rounded-md p-1.5 text-xs text-foreground/80 transition-colors hover:bg-accent hover:text-foreground disabled:pointer-events-none disabled:opacity-40",
            open && "bg-accent text-foreground",
          )}
        >
          <Sigma size={13} />
          <span className="hidden sm:inline">Insert</span>
        </button>
      </Tooltip>
      {open && (
        <div
          ref={popover}
          role="dialog"
          aria-label="Insert"
          className={mergeClasses(
            "z-50 flex flex-col overflow-hidden border bg-card text-card-foreground",
            narrow
              ? "fixed inset-x-0 bottom-0 h-[min(62dvh,520px)] rounded-t-xl border-x-0 border-b-0 shadow-[0_-8px_30px_rgba(0,0,0,0.18)]"
              : "fixed rounded-lg shadow-lg",
          )}
          style={narrow ? undefined : place}
        >
          {narrow && <div className="mx-auto mt-1.5 h-1 w-10 shrink-0 rounded-full bg-muted-foreground/40" />}
          <div role="tablist" className="flex shrink-0 items-center border-b px-1">
            {tabs.map(([id, long, short, Icon]) => (
              <button
                key={id}
                type="button"
                role="tab"
                aria-label={long}
                aria-selected={tab === id}
                onClick={() => setTab(id)}
                className={mergeClasses(
                  "-mb-px inline-flex items-center gap-1.5 border-b-2 px-3 py-2 text-xs",
                  tab === id ? "border-primary text-foreground" : "border-transparent text-muted-foreground hover:text-foreground",
                )}
              >
                <Icon size={13} />
                {narrow ? short : long}
              </button>
            ))}
            <button
              type="button"
              aria-label="Close"
              onClick={close}
              className="ml-auto rounded-md p-1.5 text-muted-foreground hover:bg-accent hover:text-foreground"
            >
              <X size={14} />
            </button>
          </div>
          <div role="tabpanel" aria-label={tabs.find(([id]) => id === tab)![1]} className="min-h-0 flex-1">
            <ErrorBoundary key={tab} area="Insert panel">
              <Panel tab={tab} onDone={close} />
            </ErrorBoundary>
          </div>
        </div>
      )}
    </div>
  );
}
