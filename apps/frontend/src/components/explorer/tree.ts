// The file tree's rules that need no page: how a row looks, what the delete question says, how a
// dialog's answer becomes a list, and how a folder row's state moves on clicks, listings and
// refreshes.
import { trashName } from "../../lib/platform";
import type { DialogFilter } from "../../lib/shell";
import type { DirectoryEntry } from "../../lib/types";

/** File-type filters of the import dialog, in the order it offers them. */
export const importFilters: DialogFilter[] = [
  {
    name: "LaTeX, images & data",
    extensions: ["tex", "bib", "sty", "cls", "png", "jpg", "jpeg", "pdf", "eps", "svg", "gif", "csv", "txt"],
  },
  { name: "All files", extensions: ["*"] },
];

const imageExtensions = new Set(["png", "jpg", "jpeg", "gif", "svg", "eps", "bmp", "webp"]);

export type EntryIcon = "folder" | "text" | "image" | "file";

type IconFacts = Pick<DirectoryEntry, "isDir" | "extension">;

export function entryIcon(entry: IconFacts): EntryIcon {
  if (entry.isDir) return "folder";
  if (entry.extension === "tex" || entry.extension === "bib") return "text";
  if (entry.extension !== null && imageExtensions.has(entry.extension.toLowerCase())) return "image";
  return "file";
}

/** Only LaTeX sources stand out in the tree; everything else is drawn muted. */
export function isProminentEntry(entry: IconFacts): boolean {
  return !entry.isDir && entry.extension === "tex";
}

/** Left padding of a row's main button, in pixels. */
export function rowIndent(depth: number): number {
  return 8 + 12 * depth;
}

export function deleteDescription(entry: Pick<DirectoryEntry, "isDir" | "name">): string {
  const quoted = `"${entry.name}"`;
  return entry.isDir ? `the folder ${quoted} and everything in it` : quoted;
}

export function deleteQuestion(entry: Pick<DirectoryEntry, "isDir" | "name">): string {
  return `Move ${deleteDescription(entry)} to the ${trashName}?`;
}

/** The open dialog answers nothing, one path or several; the tree always works on a list. */
export function chosenPaths(answer: unknown): string[] {
  if (typeof answer === "string") return [answer];
  if (Array.isArray(answer)) return answer.filter((item): item is string => typeof item === "string");
  return [];
}

/**
 * A folder row's own state. `request` numbers the listings this row started; only the answer to
 * the latest one counts. `intent` says what that listing is for while it runs: "expand" (a click
 * on a folder that had nothing listed, or a new file to show inside it) or "refresh" (the project's files changed while the folder
 * was open).
 */
export interface FolderState {
  expanded: boolean;
  children: DirectoryEntry[] | null;
  request: number;
  intent: "expand" | "refresh" | null;
}

export const collapsedFolder: FolderState = { expanded: false, children: null, request: 0, intent: null };

export type FolderEvent =
  | { type: "click" }
  | { type: "reveal" }
  | { type: "filesChanged" }
  | { type: "listed"; request: number; files: DirectoryEntry[] }
  | { type: "failed"; request: number };

/** The next state of a folder row. A state whose `request` grew asks for a listing. */
export function nextFolderState(state: FolderState, event: FolderEvent): FolderState {
  switch (event.type) {
    case "click":
      if (state.expanded) return { ...state, expanded: false };
      if (state.children !== null && state.children.length > 0) return { ...state, expanded: true };
      return { ...state, request: state.request + 1, intent: "expand" };
    case "reveal":
      // Opens the folder as a click would, and leaves an open or opening one as it is.
      if (state.expanded || state.intent === "expand") return state;
      return nextFolderState(state, { type: "click" });
    case "filesChanged":
      if (state.expanded || state.intent === "expand")
        return { ...state, request: state.request + 1, intent: state.expanded ? "refresh" : "expand" };
      // A closed folder's last listing may be out of date now: the next expand lists it afresh.
      return { ...state, children: null, request: state.request + 1, intent: null };
    case "listed":
      if (event.request !== state.request || state.intent === null) return state;
      return {
        ...state,
        children: event.files,
        expanded: state.intent === "expand" ? true : state.expanded,
        intent: null,
      };
    case "failed":
      if (event.request !== state.request || state.intent === null) return state;
      if (state.intent === "expand") return { ...state, intent: null };
      return { ...state, expanded: false, children: null, intent: null };
  }
}
