// Project files as completion offers them: relative to the folder TeX resolves them from, that of
// the file that is compiled (the project's main file, when the open file is a chapter of it).
import { textOf, type AppState } from "../../../store";
import { compileSourceFor } from "../../../store/compileSource";

export interface FileListerInput {
  projectPath: string | null;
  currentFile: string | null;
  /** The file a build compiles while `currentFile` is open; the current file when absent. */
  compiledFile?: string | null;
  filesVersion: number;
}

/** What the lister needs from the store: the open project and file, and the file a build compiles. */
export function fileListerInput(
  state: Pick<AppState, "currentProject" | "currentFile" | "fileContent" | "filesVersion">,
): FileListerInput {
  const { currentProject, currentFile, fileContent, filesVersion } = state;
  const compiledFile =
    currentProject && currentFile !== null ? compileSourceFor(currentProject, currentFile, textOf(fileContent)) : currentFile;
  return { projectPath: currentProject?.path ?? null, currentFile, compiledFile, filesVersion };
}

const slashes = (path: string) => path.replace(/\\/g, "/").replace(/\/+$/, "");

/** Folder of the current file relative to the project root ("" at the root or outside it). */
export function currentFolder(projectPath: string, currentFile: string | null): { folder: string; relative: string | null } {
  const root = slashes(projectPath);
  const file = currentFile === null ? "" : slashes(currentFile);
  if (!file.toLowerCase().startsWith(root.toLowerCase() + "/")) return { folder: "", relative: null };
  const relative = file.slice(root.length + 1);
  const slash = relative.lastIndexOf("/");
  return { folder: slash < 0 ? "" : relative.slice(0, slash), relative };
}

/** A project-relative path as seen from `folder`. */
export function relativeToFolder(path: string, folder: string): string {
  const parts = path.split("/");
  const folderParts = folder === "" ? [] : folder.split("/");
  let shared = 0;
  while (
    shared < folderParts.length &&
    shared < parts.length - 1 &&
    parts[shared].toLowerCase() === folderParts[shared].toLowerCase()
  ) {
    shared++;
  }
  return [...Array<string>(folderParts.length - shared).fill(".."), ...parts.slice(shared)].join("/");
}

/**
 * Every project file but the current one, relative to the folder of the compiled file: a path
 * in \input or \includegraphics is looked for from there, whichever file holds it.
 */
export function filesRelativeToCompiled(
  paths: readonly string[],
  projectPath: string,
  currentFile: string | null,
  compiledFile: string | null = currentFile,
): string[] {
  const own = currentFolder(projectPath, currentFile).relative?.toLowerCase();
  const { folder } = currentFolder(projectPath, compiledFile);
  return paths.filter((p) => p.toLowerCase() !== own).map((p) => relativeToFolder(p, folder));
}

const refreshAfterMs = 3000;

/**
 * A file lister that keeps the last project listing for 3 seconds, or until the store's file
 * list changes.
 */
export function cachedFileLister(
  input: () => FileListerInput,
  list: () => Promise<string[]>,
  now: () => number = Date.now,
): () => Promise<string[]> {
  let cache: { fetchedAt: number; filesVersion: number; paths: string[] } | null = null;
  return async () => {
    const { projectPath, currentFile, compiledFile, filesVersion } = input();
    if (projectPath === null) return [];
    if (cache === null || cache.filesVersion !== filesVersion || now() - cache.fetchedAt > refreshAfterMs) {
      const paths = await list();
      cache = { fetchedAt: now(), filesVersion, paths: paths.map((p) => p.replace(/\\/g, "/")) };
    }
    return filesRelativeToCompiled(cache.paths, projectPath, currentFile, compiledFile ?? currentFile);
  };
}
