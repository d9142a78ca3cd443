const userAgent = typeof navigator === "undefined" ? "" : navigator.userAgent;

/** Phones and tablets, judged once from the user agent. */
export const isPhone = /android|iphone|ipad/i.test(userAgent);

/** Windows file systems ignore letter case in paths; Linux ones do not. */
export const pathsIgnoreCase = /windows/i.test(userAgent);

/** Where a deleted file goes, named as this system names it. */
export const trashName = /windows/i.test(userAgent) ? "Recycle Bin" : "Trash";
