// Stand-in for the Problems panel: the last compilation's diagnostics; a click shows the line.
import { CircleAlert, Info, TriangleAlert } from "lucide-react";
import { baseName } from "../../lib/utils";
import { useAppStore } from "../../store";

const icons = { error: CircleAlert, warning: TriangleAlert, info: Info };
const tones = { error: "text-red-600", warning: "text-amber-600", info: "text-muted-foreground" };

export function ProblemsPanel() {
  const result = useAppStore((s) => s.compileResult);
  const openDiagnostic = useAppStore((s) => s.openDiagnostic);
  if (!result || result.diagnostics.length === 0) return null;
  return (
    <div className="max-h-40 shrink-0 overflow-auto border-t bg-card text-xs" aria-label="Problems">
      {result.diagnostics.map((d, i) => {
        const Icon = icons[d.severity];
        return (
          <button
            key={i}
            type="button"
            onClick={() => void openDiagnostic(d)}
            className="flex w-full items-start gap-2 px-3 py-1 text-left hover:bg-accent"
          >
            <Icon size={13} className={`mt-0.5 shrink-0 ${tones[d.severity]}`} />
            <span className="min-w-0 flex-1 truncate">{d.message}</span>
            {d.file && (
              <span className="shrink-0 text-muted-foreground">
                {baseName(d.file)}
                {d.line !== null && `:${d.line}`}
              </span>
            )}
          </button>
        );
      })}
    </div>
  );
}
