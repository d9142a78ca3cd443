import { useState } from "react";
import { mergeClasses } from "../../lib/utils";

const gridCols = 10;
const gridRows = 8;

/** The squares to pick a table size with; hovering previews the size, a click sets it. */
export function SizeGrid({
  rows,
  cols,
  onHover,
  onPick,
}: {
  rows: number;
  cols: number;
  onHover: (size: { rows: number; cols: number } | null) => void;
  onPick: (rows: number, cols: number) => void;
}) {
  const [hover, setHover] = useState<{ rows: number; cols: number } | null>(null);
  const shown = hover ?? { rows, cols };
  const track = (size: { rows: number; cols: number } | null) => {
    setHover(size);
    onHover(size);
  };
  const squares = [];
  for (let r = 1; r <= gridRows; r++) {
    for (let c = 1; c <= gridCols; c++) {
      const lit = r <= shown.rows && c <= shown.cols;
      squares.push(
        <button
          key={`${r}-${c}`}
          type="button"
          aria-label={`${r} by ${c}`}
          onMouseEnter={() => track({ rows: r, cols: c })}
          onClick={() => onPick(r, c)}
          className={mergeClasses(
            "h-4 w-4 rounded-[2px] border border-border bg-background",
            lit && "border-primary bg-primary/25",
          )}
        />,
      );
    }
  }
  return (
    <div
      role="group"
      aria-label="Pick table size"
      onMouseLeave={() => track(null)}
      className="grid w-fit gap-[3px]"
      style={{ gridTemplateColumns: `repeat(${gridCols}, 16px)` }}
    >
      {squares}
    </div>
  );
}
