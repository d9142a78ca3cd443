// What the Problems panel shows: how each severity looks, counts, the build status and the
// location of a problem. Kept apart from the components so the texts can be checked directly.
import { CircleX, Info, TriangleExclamationPoint, type LucideIcon } from "lucide-react";
import type { CompileResult, Diagnostic, Severity } from "../../lib/types";
import { baseName } from "../../lib/utils";

export interface SeverityLook {
  label: string;
  plural: string;
  Icon: LucideIcon;
  description: string;
  /** Icon and status text. */
  text: string;
  /** The 3 px bar at the left of a row. */
  bar: string;
  /** A filter chip while its severity is shown. */
  chip: string;
}

/** In the order the filter chips appear. */
export const severities: readonly Severity[] = ["error", "warning", "info"];

export const severityLooks: Record<Severity, SeverityLook> = {
  error: {
    label: "Error",
    plural: "Errors",
    Icon: CircleX,
    description: "Stops the build: the PDF is not updated until it is fixed",
    text: "text-red-600 dark:text-red-400",
    bar: "border-l-red-500",
    chip: "border-red-500/40 bg-red-500/10 text-red-700 dark:text-red-300",
  },
  warning: {
    label: "Warning",
    plural: "Warnings",
    Icon: TriangleExclamationPoint,
    description: "The PDF was produced; can be ignored",
    text: "text-amber-600 dark:text-amber-400",
    bar: "border-l-amber-500",
    chip: "border-amber-500/40 bg-amber-500/10 text-amber-700 dark:text-amber-300",
  },
  info: {
    label: "Info",
    plural: "Info",
    Icon: Info,
    description: "Layout only (overfull/underfull boxes); can be ignored",
    text: "text-blue-600 dark:text-blue-400",
    bar: "border-l-blue-500",
    chip: "border-blue-500/40 bg-blue-500/10 text-blue-700 dark:text-blue-300",
  },
};

export type SeverityCounts = Record<Severity, number>;

export function countBySeverity(diagnostics: readonly Diagnostic[]): SeverityCounts {
  const counts: SeverityCounts = { error: 0, warning: 0, info: 0 };
  for (const d of diagnostics) counts[d.severity]++;
  return counts;
}

/** The chip's text: the count and the severity, singular for one ("1 Error", "3 Errors"). */
export function chipText(severity: Severity, count: number): string {
  const look = severityLooks[severity];
  return `${count} ${count === 1 ? look.label : look.plural}`;
}

/** The chip's title: what a click will do, and what the severity means. */
export function chipTitle(severity: Severity, hidden: boolean): string {
  const look = severityLooks[severity];
  return `${hidden ? "Show" : "Hide"} ${look.plural.toLowerCase()} · ${look.description}`;
}

export interface BuildStatus {
  /** "Build stopped" is shown: errors, and the run ended on its own. */
  stopped: boolean;
  /** How the run ended and how long it took, as in "Cancelled · 3.2 s". */
  text: string;
}

/** Milliseconds as seconds with one decimal, halves rounded up (2050 ms is "2.1", not "2.0"). */
function seconds(ms: number): string {
  return (Math.round(ms / 100) / 10).toFixed(1);
}

export function buildStatus(result: CompileResult, counts: SeverityCounts): BuildStatus {
  const ending = result.cancelled ? "Cancelled · " : result.timedOut ? "Timed out · " : "";
  return {
    stopped: counts.error > 0 && !result.cancelled && !result.timedOut,
    text: `${ending}${seconds(result.durationMs)} s`,
  };
}

/** Where a problem is: "main.tex:12", "main.tex", "line 12", or nothing. */
export function locationText(d: Pick<Diagnostic, "file" | "line">): string {
  const name = d.file ? baseName(d.file) : null;
  if (name !== null && d.line !== null) return `${name}:${d.line}`;
  if (name !== null) return name;
  if (d.line !== null) return `line ${d.line}`;
  return "";
}

/** What a row says of a file outside the project, beside its name: where the file belongs, and
 * that it is not opened (the editor opens the project's files only). Null for any other row. */
export function outsideText(d: Pick<Diagnostic, "outsideProject">): string | null {
  if (d.outsideProject === "texInstallation") return "TeX installation · not opened";
  if (d.outsideProject === "elsewhere") return "outside the project · not opened";
  return null;
}

/** The row's title: where a click goes, or why it goes nowhere. Names the file, never its folder. */
export function rowTitle(d: Pick<Diagnostic, "file" | "line" | "outsideProject" | "severity">): string {
  const name = d.file ? baseName(d.file) : "";
  if (d.outsideProject === "texInstallation")
    return `${name} belongs to the TeX installation, not to this project: it is not opened here`;
  if (d.outsideProject === "elsewhere") return `${name} lies outside this project: it is not opened here`;
  return d.line !== null ? `Go to ${locationText(d)}` : severityLooks[d.severity].description;
}

/** A click on the row opens its file at its line: the project's files with a line only. */
export function opensFile(d: Pick<Diagnostic, "line" | "outsideProject">): boolean {
  return d.line !== null && !d.outsideProject;
}

/** The text the Problems tab shows instead of rows, or null when there are rows to show. */
export function emptyProblemsText(result: CompileResult, shownCount: number): string | null {
  if (result.diagnostics.length === 0) {
    return result.success ? "No problems." : "No problems recognised in the log. See the Log tab.";
  }
  return shownCount === 0 ? "All problems are filtered out." : null;
}
