import { pathsIgnoreCase } from "../lib/platform";
import type { Project } from "../lib/types";

function foldCase(path: string, ignoreCase: boolean) {
  return ignoreCase ? path.toLowerCase() : path;
}

/** A path in a form fit for comparison: "/" separators, "/./" folded, case per the platform. */
export function comparablePath(path: string, ignoreCase = pathsIgnoreCase): string {
  return foldCase(path.replaceAll("\\", "/").replaceAll("/./", "/"), ignoreCase);
}

export function samePath(a: string, b: string, ignoreCase = pathsIgnoreCase): boolean {
  return comparablePath(a, ignoreCase) === comparablePath(b, ignoreCase);
}

/** True when `path` is `folder` itself or lies somewhere below it. */
export function isSameOrInside(path: string, folder: string, ignoreCase = pathsIgnoreCase): boolean {
  const p = foldCase(path.replaceAll("\\", "/"), ignoreCase);
  const f = foldCase(folder.replaceAll("\\", "/"), ignoreCase);
  return p === f || p.startsWith(f + "/");
}

/** `path` relative to `folder` ("/" separators, "/./" folded), or null when it does not lie below
 * the folder. */
export function pathInside(path: string, folder: string, ignoreCase = pathsIgnoreCase): string | null {
  const p = comparablePath(path, false);
  const f = comparablePath(folder, false);
  return foldCase(p, ignoreCase).startsWith(foldCase(f, ignoreCase) + "/") ? p.slice(f.length + 1) : null;
}

/** A new file's name as typed, made a relative path: trimmed, a backslash read as "/", and empty
 * and "." steps dropped (so a leading "/" never reaches the root of the disk). "" when nothing is
 * left. */
export function newFileRelativePath(name: string): string {
  return name
    .trim()
    .replaceAll("\\", "/")
    .split("/")
    .filter((step) => step !== "" && step !== ".")
    .join("/");
}

/** The PDF that a source compiles to: its last extension replaced by ".pdf". */
export function pdfPathFor(path: string): string {
  return path.replace(/\.[^./\\]+$/, "") + ".pdf";
}

/** The project's main file as a path, or null when the project has none. */
export function mainFilePath(project: Pick<Project, "path" | "mainFile">): string | null {
  return project.mainFile ? `${project.path}/${project.mainFile}` : null;
}
