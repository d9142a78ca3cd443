import { CircleCheck, CircleExclamationPoint } from "lucide-react";
import type { CompileResult } from "../../lib/types";
import { mergeClasses } from "../../lib/utils";

export function badgeText(result: CompileResult): string {
  if (result.cancelled) return "Cancelled";
  if (result.timedOut) return "Timed out";
  if (result.success) return result.warnings.length > 0 ? `OK · ${result.warnings.length}w` : "OK";
  const count = result.errors.length;
  if (count > 0) return `${count} error${count === 1 ? "" : "s"}`;
  return "Failed (see log)";
}

export function CompileBadge({ result }: { result: CompileResult }) {
  const Icon = result.success ? CircleCheck : CircleExclamationPoint;
  return (
    <span
      data-testid="compile-badge"
      className={mergeClasses(
        "inline-flex items-center gap-1.5 rounded-full px-2 py-0.5 text-xs font-medium",
        result.success ? "bg-green-500/10 text-green-600" : "bg-red-500/10 text-red-600",
      )}
    >
      <Icon size={14} />
      <span className="hidden sm:inline">{badgeText(result)}</span>
    </span>
  );
}
