import type { Diagnostic } from "../../lib/types";
import { mergeClasses } from "../../lib/utils";
import { locationText, opensFile, outsideText, rowTitle, severityLooks } from "./problems";

/** One problem; a click goes to its line when it has one in a file of the project. */
export function ProblemRow({ diagnostic, onOpen }: { diagnostic: Diagnostic; onOpen: (d: Diagnostic) => void }) {
  const look = severityLooks[diagnostic.severity];
  const location = locationText(diagnostic);
  const outside = outsideText(diagnostic);
  const enabled = opensFile(diagnostic);
  return (
    <button
      type="button"
      data-testid="problem-row"
      disabled={!enabled}
      title={rowTitle(diagnostic)}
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
        <span className="flex shrink-0 flex-col items-end">
          <span
            dir="ltr"
            data-testid="problem-location"
            className={mergeClasses("font-mono text-[10.5px]", enabled ? "text-foreground/80" : "text-muted-foreground")}
          >
            {location}
          </span>
          {outside !== null && (
            <span data-testid="problem-outside" className="text-[10.5px] text-muted-foreground">
              {outside}
            </span>
          )}
        </span>
      )}
    </button>
  );
}
