// The "Symbols & snippets" tab: KaTeX-drawn tiles that insert at the cursor and copy their code.
import { Check, Search } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { symbolCategories, symbolPreviewTex, type SymbolCategory, type SymbolItem } from "../../lib/latex";
import { mergeClasses } from "../../lib/utils";
import { insertSnippet } from "../editor/editorBridge";
import { copyToClipboard } from "./clipboard";
import { filterPalette } from "./paletteFilter";
import { oneLine, renderSymbolHtml, snippetPlainText, templateWithGaps } from "./symbolText";

const statusMs = 2000;

interface Status {
  code: string;
  inserted: boolean;
}

function Tile({
  item,
  category,
  onPick,
  onPoint,
}: {
  item: SymbolItem;
  category: SymbolCategory;
  onPick: () => void;
  onPoint: () => void;
}) {
  return (
    <button
      type="button"
      aria-label={item.n}
      title={`${item.n}\n${templateWithGaps(item.t)}`}
      onMouseDown={(e) => e.preventDefault()}
      onClick={onPick}
      onMouseEnter={onPoint}
      onFocus={onPoint}
      className={mergeClasses(
        "flex min-w-0 flex-col items-center justify-center overflow-hidden rounded-md border border-transparent px-1 hover:bg-accent focus-visible:border-primary focus-visible:outline-none",
        category.wide ? "h-16 gap-1" : "h-10",
      )}
    >
      <span
        dir="ltr"
        className="pointer-events-none max-w-full overflow-hidden whitespace-nowrap"
        dangerouslySetInnerHTML={{ __html: renderSymbolHtml(symbolPreviewTex(item)) }}
      />
      {category.wide && <span className="max-w-full truncate text-[10px] text-muted-foreground">{item.n}</span>}
    </button>
  );
}

function Footer({ status, pointed }: { status: Status | null; pointed: { item: SymbolItem } | null }) {
  if (status !== null) {
    return (
      <div role="status" className="flex min-w-0 flex-wrap items-center gap-x-1.5 text-green-600">
        <Check size={12} className="shrink-0" />
        <span className="shrink-0">{status.inserted ? "Inserted and copied" : "Copied"}</span>
        <code dir="ltr" className="min-w-0 font-mono break-all">
          {oneLine(status.code)}
        </code>
      </div>
    );
  }
  if (pointed !== null) {
    const { item } = pointed;
    return (
      <div className="flex min-w-0 flex-wrap items-center gap-x-2">
        <code dir="ltr" className="min-w-0 font-mono break-all text-primary">
          {oneLine(templateWithGaps(item.t))}
        </code>
        <span className="min-w-0 text-muted-foreground">{item.n}</span>
        {item.pkg !== undefined && (
          <span className="ml-auto shrink-0 text-muted-foreground">needs {item.pkg} (added automatically)</span>
        )}
      </div>
    );
  }
  return (
    <div className="min-w-0 text-muted-foreground">
      Click to insert at the cursor and copy its code. Math is wrapped in $…$ outside formulas; selected text goes inside (√, fraction…).
    </div>
  );
}

export function SymbolPalette() {
  const [selected, setSelected] = useState(symbolCategories[0].id);
  const [search, setSearch] = useState("");
  const [pointed, setPointed] = useState<{ item: SymbolItem; category: SymbolCategory } | null>(null);
  const [status, setStatus] = useState<Status | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const pick = async (item: SymbolItem, category: SymbolCategory) => {
    const inserted = insertSnippet(item.t, { math: category.math, packages: item.pkg !== undefined ? [item.pkg] : [] });
    const code = snippetPlainText(item.t);
    if (!(await copyToClipboard(code))) return;
    setStatus({ code, inserted });
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setStatus(null), statusMs);
  };

  const searching = search.trim() !== "";
  const current = symbolCategories.find((c) => c.id === selected) ?? symbolCategories[0];
  const shown = searching ? filterPalette(symbolCategories, search) : [{ category: current, items: current.items }];

  const tiles = ({ category, items }: { category: SymbolCategory; items: readonly SymbolItem[] }) => (
    <div
      className="grid gap-1"
      style={{ gridTemplateColumns: `repeat(auto-fill, minmax(${category.wide ? 132 : 42}px, 1fr))` }}
    >
      {items.map((item) => (
        <Tile
          key={item.n + item.t}
          item={item}
          category={category}
          onPick={() => void pick(item, category)}
          onPoint={() => setPointed({ item, category })}
        />
      ))}
    </div>
  );

  return (
    <div className="flex h-full min-h-0 flex-col">
      <label className="flex shrink-0 items-center gap-2 border-b px-3 py-1.5">
        <Search size={12} className="text-muted-foreground" />
        <input
          aria-label="Search symbols"
          placeholder="Search: alpha, integral, \leq, matrix…"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          className="min-w-0 flex-1 bg-transparent text-xs outline-none"
        />
      </label>
      <div className="flex min-h-0 flex-1 flex-col md:flex-row">
        {!searching && (
          <div
            role="group"
            aria-label="Categories"
            className="flex shrink-0 gap-1 overflow-x-auto border-b p-1.5 md:w-32 md:flex-col md:overflow-x-visible md:overflow-y-auto md:border-r md:border-b-0"
          >
            {symbolCategories.map((category) => (
              <button
                key={category.id}
                type="button"
                aria-pressed={category.id === current.id}
                onClick={() => setSelected(category.id)}
                className={mergeClasses(
                  "shrink-0 rounded-full px-2.5 py-1 text-left text-xs hover:bg-accent md:rounded-md",
                  category.id === current.id && "bg-primary/12 font-medium hover:bg-primary/12",
                )}
              >
                {category.name}
              </button>
            ))}
          </div>
        )}
        <div className="min-h-0 min-w-0 flex-1 overflow-y-auto p-2" data-testid="symbol-tiles">
          {searching && shown.length === 0 && (
            <p className="p-2 text-xs text-muted-foreground">Nothing matches “{search}”.</p>
          )}
          {searching
            ? shown.map((entry) => (
                <section key={entry.category.id} className="mb-2">
                  <h3 className="mb-1 px-1 text-[11px] font-medium text-muted-foreground">{entry.category.name}</h3>
                  {tiles(entry)}
                </section>
              ))
            : tiles(shown[0])}
        </div>
      </div>
      {/* As high as its text: a long hint or code wraps onto a second line instead of being cut. */}
      <div className="flex min-h-8 shrink-0 items-center border-t px-3 py-1 text-[11px]">
        <Footer status={status} pointed={pointed} />
      </div>
    </div>
  );
}
