import type { Diagnostic } from "../../lib/types";
import { mergeClasses } from "../../lib/utils";
import { locationText, severityLooks } from "./problems";

/** One problem; a click goes to its line when it has one. */
export function ProblemRow({ diagnostic, onOpen }: { diagnostic: Diagnostic; onOpen: (d: Diagnostic) => void }) {
  const look = severityLooks[diagnostic.severity];
  const location = locationText(diagnostic);
  const enabled = diagnostic.line !== null;
  return (
    <button
      type="button"
      data-testid="problem-row"
      disabled={!enabled}
      title={enabled ? `Go to ${location}` : look.description}
      onClick={() => onOpen(diagnostic)}
      className={mergeClasses(
        "flex w-full items-start gap-2 border-b border-l-[3px] px-2.5 py-1 text-left",
        look.bar,
        enabled ? "hover:bg-accent" : "cursor-default",
      )}
    >
      <look.Icon size={13} role="img" aria-label={look.label} className={mergeClasses("mt-0.5 shrink-0", look.text)} />
      <span className="min-w-0 flex-1">
        <span dir="auto" className="block whitespace-pre-wrap break-words">
          {diagnostic.message}
        </span>
        {diagnostic.context ? (
          <span dir="ltr" className="block truncate font-mono text-[10.5px] text-muted-foreground">
            {diagnostic.context}
          </span>
        ) : null}
      </span>
      {location !== "" && (
        <span
          dir="ltr"
          className={mergeClasses("shrink-0 font-mono text-[10.5px]", enabled ? "text-foreground/80" : "text-muted-foreground")}
        >
          {location}
        </span>
      )}
    </button>
  );
}
