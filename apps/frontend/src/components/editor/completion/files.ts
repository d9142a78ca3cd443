// Project files as completion offers them: relative to the current file's folder.

export interface FileListerInput {
  projectPath: string | null;
  currentFile: string | null;
  filesVersion: number;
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

/** Every project file but the current one, relative to the current file's folder. */
export function filesRelativeToCurrent(paths: readonly string[], projectPath: string, currentFile: string | null): string[] {
  const { folder, relative } = currentFolder(projectPath, currentFile);
  const own = relative?.toLowerCase();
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
    const { projectPath, currentFile, filesVersion } = input();
    if (projectPath === null) return [];
    if (cache === null || cache.filesVersion !== filesVersion || now() - cache.fetchedAt > refreshAfterMs) {
      const paths = await list();
      cache = { fetchedAt: now(), filesVersion, paths: paths.map((p) => p.replace(/\\/g, "/")) };
    }
    return filesRelativeToCurrent(cache.paths, projectPath, currentFile);
  };
}
