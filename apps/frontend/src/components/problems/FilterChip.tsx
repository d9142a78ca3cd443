import type { Severity } from "../../lib/types";
import { mergeClasses } from "../../lib/utils";
import { chipText, chipTitle, severityLooks } from "./problems";

/** A toggle for one severity: pressed while its problems are shown. */
export function FilterChip({
  severity,
  count,
  hidden,
  onToggle,
}: {
  severity: Severity;
  count: number;
  hidden: boolean;
  onToggle: () => void;
}) {
  const look = severityLooks[severity];
  return (
    <button
      type="button"
      aria-pressed={!hidden}
      title={chipTitle(severity, hidden)}
      onClick={onToggle}
      className={mergeClasses(
        "inline-flex items-center gap-1 rounded-full border px-1.5 py-px text-[11px] leading-4 whitespace-nowrap",
        hidden ? "border-border bg-muted text-muted-foreground opacity-60" : look.chip,
      )}
    >
      <look.Icon size={11} aria-hidden="true" />
      {chipText(severity, count)}
    </button>
  );
}
