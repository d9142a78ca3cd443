// The Problems panel under the editor: the last compilation's problems, filterable by
// severity, and its whole log. Its tab, collapsed state and filter outlive each compilation.
import { useMemo, useState, useSyncExternalStore } from "react";
import type { CompileResult, Diagnostic, Severity } from "../../lib/types";
import { useAppStore } from "../../store";
import { PanelHeader, type PanelTab } from "./PanelHeader";
import { lineNow, markLines, subscribeMarkLines } from "./markLines";
import { useRowWindow } from "../ui/rowWindow";
import { ProblemRow } from "./ProblemRow";
import { countBySeverity, emptyProblemsText } from "./problems";

const bodyClass = "selectable h-[11rem] overflow-auto border-t text-[11.5px]";
/** A one-line problem's height, until drawn rows tell better. */
const rowHeightEstimate = 26;

export function ProblemsPanel() {
  const result = useAppStore((s) => s.compileResult);
  const openDiagnostic = useAppStore((s) => s.openDiagnostic);
  const [tab, setTab] = useState<PanelTab>("problems");
  const [collapsed, setCollapsed] = useState(false);
  const [hidden, setHidden] = useState<ReadonlySet<Severity>>(() => new Set());

  // A new result with errors brings the problems into view (adjusted while rendering, so the
  // panel never shows the new result collapsed first).
  const [seenResult, setSeenResult] = useState(result);
  if (result !== seenResult) {
    setSeenResult(result);
    if (result !== null && result.diagnostics.some((d) => d.severity === "error")) {
      setCollapsed(false);
      setTab("problems");
    }
  }

  if (result === null) return null;
  const counts = countBySeverity(result.diagnostics);

  const toggleSeverity = (severity: Severity) =>
    setHidden((previous) => {
      const next = new Set(previous);
      if (!next.delete(severity)) next.add(severity);
      return next;
    });

  return (
    <section aria-label="Problems" className="shrink-0 border-t bg-card">
      <PanelHeader
        result={result}
        counts={counts}
        tab={tab}
        collapsed={collapsed}
        hidden={hidden}
        onSelectTab={(next) => {
          setTab(next);
          setCollapsed(false);
        }}
        onToggleSeverity={toggleSeverity}
        onToggleCollapsed={() => setCollapsed((c) => !c)}
      />
      {!collapsed &&
        (tab === "problems" ? (
          <ProblemList result={result} hidden={hidden} onOpen={(d) => void openDiagnostic(d)} />
        ) : (
          <LogView log={result.log} />
        ))}
    </section>
  );
}

/** A log line's height, until drawn lines tell better. */
const logLineEstimate = 16;

/** The whole log, drawn line by line as it scrolls: a run's log can hold tens of thousands of lines,
 * and one text of megabytes would make every layout of the window slow, typing included. */
function LogView({ log }: { log: string }) {
  const lines = useMemo(() => log.split("\n"), [log]);
  const { start, end, padTop, padBottom, viewRef, rowsRef } = useRowWindow(lines.length, logLineEstimate);
  return (
    <div ref={viewRef} className={bodyClass}>
      <pre
        ref={rowsRef}
        dir="auto"
        className="px-2.5 font-mono text-[11px] whitespace-pre-wrap wrap-anywhere"
        style={{ paddingTop: padTop + 6, paddingBottom: padBottom + 6 }}
      >
        {lines.slice(start, end).map((line, i) => (
          // Each line keeps its line end, so a copied stretch of the log reads as the log does.
          <div key={start + i}>{`${line}\n`}</div>
        ))}
      </pre>
    </div>
  );
}

function ProblemList({
  result,
  hidden,
  onOpen,
}: {
  result: CompileResult;
  hidden: ReadonlySet<Severity>;
  onOpen: (d: Diagnostic) => void;
}) {
  const lines = useSyncExternalStore(subscribeMarkLines, markLines);
  const shown = result.diagnostics.filter((d) => !hidden.has(d.severity));
  // Only the rows in view are drawn: a build can report thousands.
  const { start, end, padTop, padBottom, viewRef, rowsRef } = useRowWindow(shown.length, rowHeightEstimate);
  const empty = emptyProblemsText(result, shown.length);
  return (
    <div ref={viewRef} className={bodyClass}>
      {empty !== null ? (
        <p className="px-2.5 py-2 text-muted-foreground">{empty}</p>
      ) : (
        <div ref={rowsRef} style={{ paddingTop: padTop, paddingBottom: padBottom }}>
          {shown.slice(start, end).map((d, i) => {
            // A row shows, and goes to, the line its mark has moved to since the build.
            const line = lineNow(d, result, lines);
            return <ProblemRow key={start + i} diagnostic={line === d.line ? d : { ...d, line }} onOpen={onOpen} />;
          })}
        </div>
      )}
    </div>
  );
}
