import { ChevronDown } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { EngineInfo } from "../../lib/types";
import { mergeClasses } from "../../lib/utils";

/** Offered while the detection has not answered yet. */
export const fallbackEngines: EngineInfo[] = [
  { name: "XeLaTeX", executable: "xelatex", available: true, version: null },
  { name: "pdfLaTeX", executable: "pdflatex", available: true, version: null },
  { name: "LuaLaTeX", executable: "lualatex", available: true, version: null },
];

/** The engine to show for a selection; an unknown selection stands for itself. */
export function shownEngine(engines: EngineInfo[], selected: string): EngineInfo {
  return (
    engines.find((e) => e.executable === selected) ?? {
      name: selected,
      executable: selected,
      available: true,
      version: null,
    }
  );
}

/** The engines the menu lists: the available ones, or all when none is. */
export function menuEngines(engines: EngineInfo[]): EngineInfo[] {
  const available = engines.filter((e) => e.available);
  return available.length > 0 ? available : engines;
}

function Dot({ available, light = false }: { available: boolean; light?: boolean }) {
  return (
    <span
      aria-hidden
      className={mergeClasses(
        "inline-block size-1.5 shrink-0 rounded-full",
        available ? "bg-green-500" : light ? "bg-red-300" : "bg-red-500",
      )}
    />
  );
}

export function EnginePicker({
  engines,
  selected,
  onSelect,
}: {
  engines: EngineInfo[];
  selected: string;
  onSelect: (executable: string) => void;
}) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const shown = shownEngine(engines, selected);

  useEffect(() => {
    if (!open) return;
    const closeOutside = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", closeOutside);
    return () => document.removeEventListener("mousedown", closeOutside);
  }, [open]);

  return (
    <div ref={root} className="relative">
      <button
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex h-7 items-center gap-1.5 rounded-md border bg-background px-2 text-xs hover:bg-accent"
      >
        <Dot available={shown.available} />
        <span className="font-medium">{shown.name}</span>
        <ChevronDown size={11} className="text-muted-foreground" />
      </button>
      {open && (
        <ul
          role="listbox"
          aria-label="Engine"
          className="absolute left-0 top-full z-40 mt-1 min-w-[140px] overflow-hidden rounded-md border bg-card py-1 text-xs shadow-lg"
        >
          {menuEngines(engines).map((engine) => {
            const isSelected = engine.executable === selected;
            return (
              <li key={engine.executable} role="option" aria-selected={isSelected}>
                <button
                  type="button"
                  onClick={() => {
                    onSelect(engine.executable);
                    setOpen(false);
                  }}
                  className={mergeClasses(
                    "flex w-full items-center gap-2 px-3 py-1.5 text-left hover:bg-accent",
                    isSelected && "font-medium text-primary",
                  )}
                >
                  <Dot available={engine.available} light />
                  {engine.name}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
