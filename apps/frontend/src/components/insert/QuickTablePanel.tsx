// The "Quick table" tab: size, alignment, lines and cell texts, with the LaTeX shown live.
import { useState, type CSSProperties } from "react";
import { ensurePackages, insertPlainText, insertSnippet } from "../editor/editorBridge";
import { narrowQuery, useMediaQuery } from "../ui/useMediaQuery";
import { Segmented } from "./Segmented";
import { SizeGrid } from "./SizeGrid";
import {
  buildTable,
  typedTextLooksLikeFields,
  clampSize,
  cleanLabel,
  defaultTableSpec,
  maxCols,
  maxRows,
  tablePackages,
  type TableAlign,
  type TableBorders,
  type TableSpec,
} from "./tableBuilder";

const alignments = [["l", "Left"], ["c", "Center"], ["r", "Right"]] as const;
const lineStyles = [["all", "Grid"], ["booktabs", "Booktabs"], ["outer", "Frame"], ["none", "None"]] as const;
const textAlign = { l: "left", c: "center", r: "right" } as const;

/** Puts the table into the editor: with fields, unless a typed text would itself read as a field. */
export function insertTable(spec: TableSpec): void {
  if (typedTextLooksLikeFields(spec)) {
    ensurePackages(tablePackages(spec));
    insertPlainText(buildTable(spec, false));
  } else {
    insertSnippet(buildTable(spec), { packages: tablePackages(spec) });
  }
}

/** Lines around a cell field that imitate the chosen line style. */
function cellBorders(spec: TableSpec, r: number, c: number): CSSProperties {
  const line = "1px solid hsl(var(--border))";
  const strong = "2px solid hsl(var(--foreground) / 0.6)";
  const style: CSSProperties = {};
  const framed = spec.borders === "all" || spec.borders === "outer";
  if (framed && r === 0) style.borderTop = line;
  if (framed && r === spec.rows - 1) style.borderBottom = line;
  if (framed && c === 0) style.borderLeft = line;
  if (framed && c === spec.cols - 1) style.borderRight = line;
  if (spec.borders === "all") {
    style.borderBottom = line;
    style.borderRight = line;
  }
  if (spec.borders === "booktabs" && r === 0) style.borderTop = strong;
  if (spec.borders === "booktabs" && r === spec.rows - 1) style.borderBottom = strong;
  if (spec.header && r === 0 && spec.rows > 1 && spec.borders !== "none") style.borderBottom = line;
  return style;
}

function CellFields({ spec, setCell }: { spec: TableSpec; setCell: (r: number, c: number, text: string) => void }) {
  return (
    <table className="border-collapse">
      <tbody>
        {Array.from({ length: spec.rows }, (_, r) => (
          <tr key={r}>
            {Array.from({ length: spec.cols }, (_, c) => (
              <td key={c} className="p-0.5" style={cellBorders(spec, r, c)}>
                <input
                  dir="auto"
                  aria-label={`Row ${r + 1}, column ${c + 1}`}
                  value={spec.cells[r]?.[c] ?? ""}
                  onChange={(e) => setCell(r, c, e.target.value)}
                  className="w-[72px] rounded-sm bg-transparent px-1 py-0.5 text-xs outline-none focus:bg-accent"
                  style={{ textAlign: textAlign[spec.align], fontWeight: spec.header && r === 0 ? 600 : undefined }}
                />
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function QuickTablePanel({ onDone }: { onDone: () => void }) {
  const [spec, setSpec] = useState<TableSpec>(defaultTableSpec);
  const [hover, setHover] = useState<{ rows: number; cols: number } | null>(null);
  const update = (change: Partial<TableSpec>) => setSpec((s) => ({ ...s, ...change }));
  const setCell = (r: number, c: number, text: string) =>
    setSpec((s) => {
      const cells = s.cells.map((row) => [...row]);
      while (cells.length <= r) cells.push([]);
      while (cells[r].length <= c) cells[r].push("");
      cells[r][c] = text;
      return { ...s, cells };
    });
  const withCellFields = spec.cols <= 8 && spec.rows <= 12;
  // Beside the preview on wide screens; on a bottom sheet, under the scrolling columns.
  const narrow = useMediaQuery(narrowQuery);
  const footer = (
    <div className="flex shrink-0 justify-end border-t px-3 py-2">
      <button
        type="button"
        data-testid="table-insert"
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => {
          insertTable(spec);
          onDone();
        }}
        className="rounded-md bg-primary px-3 py-1 text-xs font-medium text-primary-foreground hover:bg-primary/90"
      >
        Insert table
      </button>
    </div>
  );

  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="flex min-h-0 flex-1 flex-col overflow-y-auto md:flex-row md:overflow-hidden">
        {/* Spaced so that every choice down to the label field shows without scrolling at the popover's height. */}
        <div className="flex w-full shrink-0 flex-col gap-2 border-b p-3 text-xs md:w-[280px] md:overflow-y-auto md:border-r md:border-b-0">
          <div>
            <div className="mb-1.5 font-medium">
              Size{" "}
              <span className="font-normal text-muted-foreground" data-testid="table-size">
                {hover ? `${hover.rows} × ${hover.cols}` : `${spec.rows} rows × ${spec.cols} columns`}
              </span>
            </div>
            <SizeGrid rows={spec.rows} cols={spec.cols} onHover={setHover} onPick={(rows, cols) => update({ rows, cols })} />
          </div>
          <div className="flex gap-3">
            {(
              [
                ["Rows", "rows", maxRows],
                ["Columns", "cols", maxCols],
              ] as const
            ).map(([text, key, max]) => (
              <label key={key} className="flex items-center gap-1.5">
                {text}
                <input
                  type="number"
                  min={1}
                  max={max}
                  value={spec[key]}
                  onChange={(e) => update({ [key]: clampSize(e.target.value, max) })}
                  className="w-14 rounded-md border bg-background px-1.5 py-0.5"
                />
              </label>
            ))}
          </div>
          <div className="flex flex-col gap-1">
            <span>Alignment</span>
            <Segmented<TableAlign> label="Alignment" options={alignments} value={spec.align} onChange={(align) => update({ align })} />
          </div>
          <div className="flex flex-col gap-1">
            <span>Lines</span>
            <Segmented<TableBorders> label="Lines" options={lineStyles} value={spec.borders} onChange={(borders) => update({ borders })} />
            {spec.borders === "booktabs" && (
              <span className="text-muted-foreground">Professional style; \usepackage{"{booktabs}"} is added if missing.</span>
            )}
          </div>
          <label className="flex items-center gap-1.5">
            <input type="checkbox" checked={spec.header} onChange={(e) => update({ header: e.target.checked })} />
            First row is a header (bold)
          </label>
          <div className="flex flex-col gap-1.5">
            <label className="flex items-center gap-1.5">
              <input type="checkbox" checked={spec.float} onChange={(e) => update({ float: e.target.checked })} />
              Table with caption and label
            </label>
            {spec.float && (
              <div className="ml-5 flex flex-col gap-1.5">
                <input
                  dir="auto"
                  placeholder="Caption"
                  aria-label="Caption"
                  value={spec.caption}
                  onChange={(e) => update({ caption: e.target.value })}
                  className="rounded-md border bg-background px-1.5 py-0.5"
                />
                <div className="flex items-center gap-1 font-mono">
                  <span className="text-muted-foreground">tab:</span>
                  <input
                    dir="ltr"
                    placeholder="label"
                    aria-label="Label"
                    value={spec.label}
                    onChange={(e) => update({ label: cleanLabel(e.target.value) })}
                    className="min-w-0 flex-1 rounded-md border bg-background px-1.5 py-0.5"
                  />
                </div>
              </div>
            )}
          </div>
        </div>

        <div className="flex min-w-0 flex-col md:min-h-0 md:flex-1">
          <div className="flex flex-col gap-2 p-3 text-xs md:min-h-0 md:flex-1 md:overflow-auto">
            {withCellFields ? (
              <>
                <p className="text-muted-foreground">Type cell contents now, or leave them empty and fill them in the editor with Tab.</p>
                <div className="overflow-auto">
                  <CellFields spec={spec} setCell={setCell} />
                </div>
              </>
            ) : (
              <p className="text-muted-foreground">Large table: cells are filled in the editor (Tab moves to the next cell).</p>
            )}
            <pre
              dir="ltr"
              data-testid="table-latex"
              className="selectable max-h-[160px] shrink-0 overflow-auto rounded-md border bg-muted p-2 font-mono text-[10.5px] leading-snug"
              style={{ tabSize: 2 }}
            >
              {buildTable(spec, false)}
            </pre>
          </div>
          {!narrow && footer}
        </div>
      </div>
      {narrow && footer}
    </div>
  );
}
