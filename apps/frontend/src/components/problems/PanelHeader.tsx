import { ChevronDown, ChevronUp } from "lucide-react";
import type { CompileResult, Severity } from "../../lib/types";
import { mergeClasses } from "../../lib/utils";
import { FilterChip } from "./FilterChip";
import { buildStatus, severities, severityLooks, type SeverityCounts } from "./problems";

export type PanelTab = "problems" | "log";

function TabButton({
  label,
  selected,
  expanded,
  onClick,
}: {
  label: string;
  selected: boolean;
  expanded: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      role="tab"
      aria-selected={selected}
      onClick={onClick}
      className={mergeClasses(
        "border-b-2 border-transparent px-1.5 py-1 text-xs font-medium whitespace-nowrap text-muted-foreground hover:text-foreground",
        selected && "text-foreground",
        selected && expanded && "border-primary",
      )}
    >
      {label}
    </button>
  );
}

export function PanelHeader({
  result,
  counts,
  tab,
  collapsed,
  hidden,
  onSelectTab,
  onToggleSeverity,
  onToggleCollapsed,
}: {
  result: CompileResult;
  counts: SeverityCounts;
  tab: PanelTab;
  collapsed: boolean;
  hidden: ReadonlySet<Severity>;
  onSelectTab: (tab: PanelTab) => void;
  onToggleSeverity: (severity: Severity) => void;
  onToggleCollapsed: () => void;
}) {
  const status = buildStatus(result, counts);
  return (
    <div className="flex flex-wrap items-center gap-x-2 gap-y-1 px-2 py-0.5">
      <div role="tablist" className="flex items-center gap-1">
        <TabButton
          label={`Problems (${result.diagnostics.length})`}
          selected={tab === "problems"}
          expanded={!collapsed}
          onClick={() => onSelectTab("problems")}
        />
        <TabButton label="Log" selected={tab === "log"} expanded={!collapsed} onClick={() => onSelectTab("log")} />
      </div>
      {!collapsed && tab === "problems" && (
        <div role="group" aria-label="Filter problems" className="flex flex-wrap items-center gap-1">
          {severities.map((severity) => (
            <FilterChip
              key={severity}
              severity={severity}
              count={counts[severity]}
              hidden={hidden.has(severity)}
              onToggle={() => onToggleSeverity(severity)}
            />
          ))}
        </div>
      )}
      <div className="ml-auto flex items-center gap-2 text-[11px] whitespace-nowrap">
        {status.stopped && <span className={mergeClasses("font-medium", severityLooks.error.text)}>Build stopped</span>}
        <span data-testid="build-status" className="text-muted-foreground">
          {status.text}
        </span>
        <button
          type="button"
          aria-label={collapsed ? "Expand panel" : "Collapse panel"}
          title={collapsed ? "Expand panel" : "Collapse panel"}
          onClick={onToggleCollapsed}
          className="rounded p-0.5 text-muted-foreground hover:bg-accent hover:text-foreground"
        >
          {collapsed ? <ChevronUp size={14} /> : <ChevronDown size={14} />}
        </button>
      </div>
    </div>
  );
}
