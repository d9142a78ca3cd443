// Which keys reaching a held page came before the close request. The web view hands the page one
// key at a time, each once the page is done with the one before, so on a busy page keys pressed
// before the request may still be on their way when it arrives. The shell names them (see
// src/shell/keys_to_page.h) by the times the X server stamped on them, which the keys' events carry
// as their `timeStamp`: the last burst of keys it passed to the page, by its first key's time and
// how many it holds. Keys arrive in the order they were pressed, so the page lets in every key
// stamped before the burst and the burst's keys that have not come yet; everything after them came
// after the request.

/** The keys passed to the page before the close request: the last burst of them, by its first
 * key's time (wall clock, ms since 1970) and how many keys it holds. */
export interface KeysBefore {
  keysFrom: number;
  keys: number;
}

/** Stamps pass through clocks rounded to the millisecond on their way into the page; a burst
 * begins after a pause of 10 ms (keys_to_page.h), so half of that tells its keys from earlier ones. */
const stampSlackMs = 5;

export interface KeySorting {
  /** Keys named before the request that have not come yet. */
  awaited(): number;
  /** Sorts the next key event from the keyboard by its `timeStamp`: true when it came before. */
  cameBefore(stamp: number): boolean;
}

/**
 * Starts sorting keys for a close request. `seen` are the stamps of the key events the page had
 * before the request arrived, `timeOrigin` the page's `performance.timeOrigin`.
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
