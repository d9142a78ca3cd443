import { X } from "lucide-react";
import { useAppStore } from "../../store";

export function ErrorBar() {
  const error = useAppStore((s) => s.error);
  const setError = useAppStore((s) => s.setError);
  if (error === null) return null;
  return (
    <div
      role="alert"
      className="flex items-start gap-2 border-b border-destructive/20 bg-destructive/10 px-3 py-1.5 text-xs text-destructive"
    >
      <span className="selectable min-w-0 flex-1 break-all whitespace-pre-wrap">{error}</span>
      <button
        type="button"
        aria-label="Dismiss error"
        onClick={() => setError(null)}
        className="rounded p-0.5 hover:bg-destructive/15"
      >
        <X size={13} />
      </button>
    </div>
  );
}
