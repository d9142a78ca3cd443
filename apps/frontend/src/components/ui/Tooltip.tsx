import { useEffect, useRef, useState, type ReactNode } from "react";
import { mergeClasses } from "../../lib/utils";

export type TooltipSide = "top" | "bottom" | "left" | "right";

const placement: Record<TooltipSide, string> = {
  top: "bottom-full left-1/2 mb-1.5 -translate-x-1/2",
  bottom: "top-full left-1/2 mt-1.5 -translate-x-1/2",
  left: "right-full top-1/2 mr-1.5 -translate-y-1/2",
  right: "left-full top-1/2 ml-1.5 -translate-y-1/2",
};

export const tooltipDelayMs = 400;

/** A one-line bubble that shows after the mouse has rested on the children for a moment. */
export function Tooltip({
  content,
  side = "right",
  children,
}: {
  content: ReactNode;
  side?: TooltipSide;
  children: ReactNode;
}) {
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const cancel = () => {
    if (timer.current !== undefined) clearTimeout(timer.current);
    timer.current = undefined;
  };
  useEffect(() => cancel, []);

  return (
    <span
      className="relative inline-flex"
      onMouseEnter={() => {
        cancel();
        timer.current = setTimeout(() => {
          timer.current = undefined;
          setShown(true);
        }, tooltipDelayMs);
      }}
      onMouseLeave={() => {
        cancel();
        setShown(false);
      }}
    >
      {children}
      {shown && (
        <span
          role="tooltip"
          className={mergeClasses(
            "pointer-events-none absolute z-50 whitespace-pre rounded-md bg-foreground px-2 py-1 text-xs text-background shadow-md",
            placement[side],
          )}
        >
          {content}
        </span>
      )}
    </span>
  );
}
