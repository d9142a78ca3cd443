import { useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { mergeClasses } from "../../lib/utils";
import { clampSidebarWidth, sidebarDefault, sidebarMax, sidebarMin, sidebarStep } from "./sidebarWidth";

export function SidebarResizer({ width, onResize }: { width: number; onResize: (width: number) => void }) {
  const [dragging, setDragging] = useState(false);
  const start = useRef({ x: 0, width: 0 });
  const resize = (value: number) => onResize(clampSidebarWidth(value));

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    const handle = event.currentTarget;
    try {
      handle.setPointerCapture(event.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured; the drag still follows moves.
    }
    start.current = { x: event.clientX, width };
    setDragging(true);
    const move = (e: globalThis.PointerEvent) => resize(start.current.width + e.clientX - start.current.x);
    const end = (e: globalThis.PointerEvent) => {
      if (handle.hasPointerCapture?.(e.pointerId)) handle.releasePointerCapture(e.pointerId);
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", end);
      handle.removeEventListener("pointercancel", end);
      setDragging(false);
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", end);
    handle.addEventListener("pointercancel", end);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const next: Record<string, number> = {
      ArrowLeft: width - sidebarStep,
      ArrowRight: width + sidebarStep,
      Home: sidebarMin,
      End: sidebarMax,
    };
    if (!(event.key in next)) return;
    event.preventDefault();
    resize(next[event.key]);
  };

  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize sidebar"
      aria-valuemin={sidebarMin}
      aria-valuemax={sidebarMax}
      aria-valuenow={width}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
      onDoubleClick={() => resize(sidebarDefault)}
      className={mergeClasses(
        "relative w-1 shrink-0 cursor-col-resize bg-border outline-none transition-colors hover:bg-primary/40 focus-visible:bg-primary/60",
        "before:absolute before:inset-y-0 before:-left-1 before:-right-1 before:content-['']",
        dragging && "bg-primary/60",
      )}
    />
  );
}
