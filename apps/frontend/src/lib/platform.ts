const userAgent = typeof navigator === "undefined" ? "" : navigator.userAgent;

/** Phones and tablets, judged once from the user agent. */
export const isPhone = /android|iphone|ipad/i.test(userAgent);

const isWindows = /windows/i.test(userAgent);

/** Windows file systems ignore letter case in paths; Linux ones do not. */
export const pathsIgnoreCase = isWindows;

/** Windows paths may begin with a drive ("C:"), a root as "/" is; elsewhere "c:" is an ordinary
 * name, a folder's like any other. */
export const pathsHaveDrives = isWindows;

/** How this system separates the names of a path: a backslash on Windows, where "/" works too; "/" elsewhere. */
export const pathSeparator: "\\" | "/" = isWindows ? "\\" : "/";

/** Where a deleted file goes, named as this system names it. */
export const trashName = isWindows ? "Recycle Bin" : "Trash";
