// A list of Home's projects (recent or cloud) in a box of bounded height that scrolls on its own,
// drawing only the rows in view: ten thousand projects cost what a screenful does, and what
// follows the list on the page stays where the user can find it.
import type { ReactNode } from "react";
import { useRowWindow } from "../ui/rowWindow";

/** A row of two lines, until drawn rows tell better. */
const rowHeightEstimate = 52;

export function ProjectList<T>({ items, renderRow }: { items: readonly T[]; renderRow: (item: T) => ReactNode }) {
  const { start, end, padTop, padBottom, viewRef, rowsRef } = useRowWindow(items.length, rowHeightEstimate);
  return (
    <div ref={viewRef} className="-mx-1 max-h-[50vh] overflow-y-auto">
      <ul ref={rowsRef} className="flex flex-col" style={{ paddingTop: padTop, paddingBottom: padBottom }}>
        {items.slice(start, end).map(renderRow)}
      </ul>
    </div>
  );
}
