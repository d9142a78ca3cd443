// A small bubble of text beside an element after the mouse has rested on it. The bubble lives
// above the whole page, so no pane cuts it, and is placed inside the window: flipped to the other
// side or slid along when there is no room, and wrapped when its text is wider than the window.
// It goes as soon as it no longer belongs: a click, a key, the pointer away from its element
// (watched on the whole page, since a button that turns disabled or moves under a resting
// pointer gets no leave event), its element hidden; and only one shows at a time.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { placeBeside, windowSize, type Side } from "./placement";

export type TooltipSide = Side;

export const tooltipDelayMs = 400;

// Measured first where nothing limits its width but the window, then moved into place.
const hiddenAtCorner: CSSProperties = { left: 0, top: 0, visibility: "hidden" };

// How the bubble showing or about to show is put away, so that another one takes its place.
let putAwayCurrent: (() => void) | null = null;

function outside(box: DOMRect, x: number, y: number): boolean {
  return x < box.left || x >= box.right || y < box.top || y >= box.bottom;
}

/** A bubble that shows after the mouse has rested on the children for a moment. `block` makes
 * the wrapper take the whole width of its container (for a row that cuts its own text). */
export function Tooltip({
  content,
  side = "right",
  block = false,
  children,
}: {
  content: ReactNode;
  side?: TooltipSide;
  block?: boolean;
  children: ReactNode;
}) {
  const [shown, setShown] = useState(false);
  const [place, setPlace] = useState<CSSProperties>(hiddenAtCorner);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const anchor = useRef<HTMLSpanElement>(null);
  const bubble = useRef<HTMLSpanElement>(null);

  const stopWatching = useRef<(() => void) | null>(null);

  const cancel = useCallback(() => {
    if (timer.current !== undefined) clearTimeout(timer.current);
    timer.current = undefined;
  }, []);
  const putAway = useCallback(() => {
    cancel();
    stopWatching.current?.();
    stopWatching.current = null;
    if (putAwayCurrent === putAway) putAwayCurrent = null;
    setShown(false);
  }, [cancel]);
  useEffect(() => putAway, [putAway]);

  /** From the pointer's arrival until the bubble goes: whatever makes it go, on the whole page. */
  const watch = useCallback(() => {
    if (putAwayCurrent !== null && putAwayCurrent !== putAway) putAwayCurrent();
    putAwayCurrent = putAway;
    if (stopWatching.current !== null) return;
    const onPointerMove = (event: MouseEvent) => {
      const element = anchor.current;
      if (element === null || outside(element.getBoundingClientRect(), event.clientX, event.clientY)) putAway();
    };
    const listeners: [EventTarget, string, EventListener][] = [
      [document, "mousedown", putAway],
      [document, "keydown", putAway],
      [document, "mousemove", onPointerMove as EventListener],
      [window, "blur", putAway],
      [window, "resize", putAway],
    ];
    for (const [target, type, listener] of listeners) target.addEventListener(type, listener, { capture: true });
    // Hidden (or taken off the page): nothing of it shows any more.
    const visibility =
      typeof IntersectionObserver === "undefined"
        ? null
        : new IntersectionObserver((entries) => {
            if (entries.some((entry) => !entry.isIntersecting)) putAway();
          });
    if (anchor.current !== null) visibility?.observe(anchor.current);
    stopWatching.current = () => {
      for (const [target, type, listener] of listeners) target.removeEventListener(type, listener, { capture: true });
      visibility?.disconnect();
    };
  }, [putAway]);

  useLayoutEffect(() => {
    if (!shown || anchor.current === null || bubble.current === null) return;
    const box = bubble.current.getBoundingClientRect();
    const { left, top } = placeBeside(anchor.current.getBoundingClientRect(), box, windowSize(), { side });
    setPlace({ left, top });
  }, [shown, content, side]);

  return (
    <span
      ref={anchor}
      className={block ? "relative flex w-full min-w-0" : "relative inline-flex"}
      onMouseEnter={() => {
        cancel();
        watch();
        timer.current = setTimeout(() => {
          timer.current = undefined;
          setPlace(hiddenAtCorner);
          setShown(true);
        }, tooltipDelayMs);
      }}
      onMouseLeave={putAway}
    >
      {children}
      {/* At the dialogs' level: one shown inside a dialog is put on the page after it and lies
          over it, while one left showing as a dialog opens stays under the dialog's backdrop. */}
      {shown &&
        createPortal(
          <span
            ref={bubble}
            role="tooltip"
            style={place}
            className="pointer-events-none fixed z-50 max-h-[calc(100vh-16px)] max-w-[min(480px,calc(100vw-16px))] overflow-hidden rounded-md bg-foreground px-2 py-1 text-xs break-words whitespace-pre-wrap text-background shadow-md"
          >
            {content}
          </span>,
          document.body,
        )}
    </span>
  );
}
