// A small bubble of text beside an element after the mouse has rested on it. The bubble lives
// above the whole page, so no pane cuts it, and is placed inside the window: flipped to the other
// side or slid along when there is no room, and wrapped when its text is wider than the window.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { placeBeside, windowSize, type Side } from "./placement";

export type TooltipSide = Side;

export const tooltipDelayMs = 400;

// Measured first where nothing limits its width but the window, then moved into place.
const hiddenAtCorner: CSSProperties = { left: 0, top: 0, visibility: "hidden" };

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

  const cancel = () => {
    if (timer.current !== undefined) clearTimeout(timer.current);
    timer.current = undefined;
  };
  useEffect(() => cancel, []);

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
        timer.current = setTimeout(() => {
          timer.current = undefined;
          setPlace(hiddenAtCorner);
          setShown(true);
        }, tooltipDelayMs);
      }}
      onMouseLeave={() => {
        cancel();
        setShown(false);
      }}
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
