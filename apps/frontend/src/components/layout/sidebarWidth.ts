export const sidebarMin = 160;
export const sidebarMax = 480;
export const sidebarDefault = 240;
export const sidebarStep = 16;
const storageKey = "vellora.sidebarWidth";

export function clampSidebarWidth(width: number): number {
  return Math.min(sidebarMax, Math.max(sidebarMin, Math.round(width)));
}

/** The stored width, or the default when it is missing or not a positive number. */
export function parseSidebarWidth(stored: string | null): number {
  const value = stored === null ? NaN : Number(stored);
  return Number.isFinite(value) && value > 0 ? clampSidebarWidth(value) : sidebarDefault;
}

export function readSidebarWidth(): number {
  try {
    return parseSidebarWidth(localStorage.getItem(storageKey));
  } catch {
    return sidebarDefault;
  }
}

export function writeSidebarWidth(width: number) {
  try {
    localStorage.setItem(storageKey, String(width));
  } catch {
    // Storage unavailable: the width lasts for this run only.
  }
}
