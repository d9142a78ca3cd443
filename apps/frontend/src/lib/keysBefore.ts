// Which keys reaching a held page came before a close request or a pointer press. The web view
// hands the page one key at a time, each once the page is done with the one before, so on a busy
// page keys pressed before the request or the press may still be on their way when it arrives.
// Keys arrive in the order they were pressed; the shell names those before (see
// src/shell/keys_to_page.h).
//
// A close request names them by the times the X server stamped on them, which the keys' events
// carry as their `timeStamp`: the last burst of keys it passed to the page, by its first key's time
// and how many it holds. The page lets in every key stamped before the burst and the burst's keys
// that have not come yet; everything after them came after the request.
//
// A press names them by their number, every key event passed to the page before it: the page
// counts the key events it has had, so the next ones up to that number came before the press.

/** The keys passed to the page before a close request: the last burst of them, by its first key's
 * time (wall clock, ms since 1970) and how many keys it holds. */
export interface KeysBefore {
  keysFrom: number;
  keys: number;
}

/** Stamps pass through clocks rounded to the millisecond on their way into the page; a burst
 * begins after a pause of 10 ms (keys_to_page.h), so half of that tells its keys from earlier ones. */
const stampSlackMs = 5;

export interface KeySorting {
  /** Keys named before the request or the press that have not come yet. */
  awaited(): number;
  /** Sorts the next key event from the keyboard by its `timeStamp`: true when it came before. */
  cameBefore(stamp: number): boolean;
}

/**
 * Starts sorting keys for a close request. `seen` are the stamps of the key events the page had
 * before it arrived, `timeOrigin` the page's `performance.timeOrigin`.
 */
export function sortKeys(before: KeysBefore | null, seen: readonly number[], timeOrigin: number): KeySorting {
  const burstFrom = before ? before.keysFrom - timeOrigin - stampSlackMs : Infinity;
  let awaited = before ? Math.max(0, before.keys - seen.filter((stamp) => stamp >= burstFrom).length) : 0;
  return {
    awaited: () => awaited,
    cameBefore(stamp) {
      if (awaited === 0) return false;
      if (stamp >= burstFrom) awaited--;
      return true;
    },
  };
}

/** Starts sorting keys by their number: the next `awaited` key events came before. */
export function countKeys(awaited: number): KeySorting {
  let left = Math.max(0, awaited);
  return {
    awaited: () => left,
    cameBefore() {
      if (left === 0) return false;
      left--;
      return true;
    },
  };
}
