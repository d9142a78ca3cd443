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

/** The PDF that a source compiles to: its last extension replaced by ".pdf". */
export function pdfPathFor(path: string): string {
  return path.replace(/\.[^./\\]+$/, "") + ".pdf";
}

/** The project's main file as a path, or null when the project has none. */
export function mainFilePath(project: Pick<Project, "path" | "mainFile">): string | null {
  return project.mainFile ? `${project.path}/${project.mainFile}` : null;
}
