import { pathsHaveDrives, pathsIgnoreCase } from "../lib/platform";
import type { Project } from "../lib/types";
import { baseName } from "../lib/utils";

function foldCase(path: string, ignoreCase: boolean) {
  return ignoreCase ? path.toLowerCase() : path;
}

/** The steps of a "/"-separated path without "." and empty steps, each ".." taking the step before
 * it away: the form in which the native side names project files too. Leading "/" stay (a root,
 * or a network or verbatim prefix); a ".." above a root stays at the root, and those above a
 * relative path lead it ("../notes.tex"). Where paths have drives, a drive ("C:") is a root too;
 * elsewhere it is a name like any other. The empty path is ".". */
export function foldedPath(path: string, drives = pathsHaveDrives): string {
  const lead = /^\/*/.exec(path)![0];
  const steps: string[] = [];
  const isRoot = (step: string | undefined) =>
    step === undefined ? lead !== "" : drives && /^[A-Za-z]:$/.test(step);
  for (const step of path.slice(lead.length).split("/")) {
    if (step === "" || step === ".") continue;
    if (step === "..") {
      const previous = steps.at(-1);
      if (previous !== undefined && previous !== ".." && !isRoot(previous)) {
        steps.pop();
        continue;
      }
      if (isRoot(previous)) continue;
    }
    steps.push(step);
  }
  const folded = lead + steps.join("/");
  return folded === "" ? "." : folded;
}

/** A path in a form fit for comparison: "/" separators, steps folded (`foldedPath`), case per the
 * platform. */
export function comparablePath(path: string, ignoreCase = pathsIgnoreCase): string {
  return foldCase(foldedPath(path.replaceAll("\\", "/")), ignoreCase);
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

/** A file as the person knows it: its path below the open project ("chapters/intro.tex"), or its
 * name alone when it lies elsewhere; never the whole path on the machine. */
export function projectFileName(path: string, projectPath: string | null): string {
  return (projectPath !== null ? pathInside(path, projectPath) : null) ?? baseName(path);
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

/** Where a name typed for a new file makes it: its path, and its name as the project names it. */
export type NewFilePlace = { path: string; file: string } | { refusal: string };

/** Where `name`, typed in the New file dialog of `folder` (the project's root when not given),
 * makes the file, or why it makes none; null while the name is blank. The name is read inside the
 * folder as the native side reads paths (`foldedPath`: in "chapters", "../notes.tex" is the
 * root's "notes.tex"). A name that ends with "/", or in "." or "..", names a folder, and one that
 * leads out of the project is refused: the texts are the native side's own refusals. */
export function newFilePlace(projectPath: string, folder: string | undefined, name: string): NewFilePlace | null {
  const typed = name.trim().replaceAll("\\", "/");
  if (typed === "") return null;
  const relative = newFileRelativePath(typed);
  const atRoot = folder === undefined || samePath(folder, projectPath);
  const below = atRoot ? "" : pathInside(folder, projectPath);
  // A folder outside the project (which the native side refuses) keeps its own path.
  const base = below ?? folder!;
  const inFolder = (steps: string) => foldedPath(base === "" ? steps : `${base}/${steps}`);
  const last = typed.slice(typed.lastIndexOf("/") + 1);
  if (last === "") {
    const shown = inFolder(relative);
    return { refusal: `'${shown === "." ? "" : shown}/' names no file: a file name cannot end with '/'` };
  }
  if (last === "." || last === "..") {
    const parent = last === "." ? relative : relative.split("/").slice(0, -1).join("/");
    const shown = inFolder(parent);
    return { refusal: `'${shown === "." ? last : `${shown}/${last}`}' names a folder, not a file` };
  }
  const file = inFolder(relative);
  if (below === null) return { path: file, file };
  if (file === ".." || file.startsWith("../")) return { refusal: `'${file}' is outside the open project` };
  return { path: `${projectPath}/${file}`, file };
}

/** The PDF that a source compiles to: its last extension replaced by ".pdf". */
export function pdfPathFor(path: string): string {
  return path.replace(/\.[^./\\]+$/, "") + ".pdf";
}

/** The project's main file as a path, or null when the project has none. */
export function mainFilePath(project: Pick<Project, "path" | "mainFile">): string | null {
  return project.mainFile ? `${project.path}/${project.mainFile}` : null;
}
