// Texts for sizes and times shown next to files, projects and the sync state.

/** Bytes as "1023 B", "2 KB" (whole kilobytes) or "1.0 MB" (one decimal). */
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${Math.round(bytes / 1024)} KB`;
  return `${(Math.round((bytes / 1048576) * 10) / 10).toFixed(1)} MB`;
}

/**
 * How long ago a moment was: "just now", "5 min ago", "3 h ago", "6 d ago", else the local date.
 * Takes milliseconds since 1970 or an RFC 3339 text; an empty or unreadable text gives "".
 */
export function formatRelativeTime(time: number | string | null | undefined, now: number = Date.now()): string {
  let millis: number;
  if (typeof time === "number") millis = time;
  else if (typeof time === "string" && time !== "") millis = Date.parse(time);
  else return "";
  if (!Number.isFinite(millis)) return "";
  const seconds = Math.max(0, (now - millis) / 1000);
  if (seconds < 60) return "just now";
  if (seconds < 3600) return `${Math.floor(seconds / 60)} min ago`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)} h ago`;
  if (seconds < 604800) return `${Math.floor(seconds / 86400)} d ago`;
  return new Date(millis).toLocaleDateString();
}

/**
 * The age of a sync stamp, rounded to the nearest unit: "just now" below a minute (and for stamps
 * ahead of our clock), "2 min ago", "2 h ago", else the local date. None or 0 gives "".
 */
export function formatSyncAge(stamp: number | null | undefined, now: number = Date.now()): string {
  if (!stamp) return "";
  const seconds = Math.round((now - stamp) / 1000);
  if (seconds < 60) return "just now";
  if (seconds < 3600) return `${Math.round(seconds / 60)} min ago`;
  if (seconds < 86400) return `${Math.round(seconds / 3600)} h ago`;
  return new Date(stamp).toLocaleDateString();
}
