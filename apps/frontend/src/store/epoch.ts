// Staleness of answers. The interface runs on one event loop and actions interleave at their
// waits, so an answer may arrive after the user has gone Home or opened another project. An action
// takes an epoch when it starts and asks it before each write after a wait; once the epoch has
// moved on, the answer belongs to a project no longer on screen and is dropped.

/** Asked before a write: true while the epoch taken at the start is still the current one. */
export type StillCurrent = () => boolean;

export interface EpochClock {
  /** The epoch now, as a question to ask later. */
  take(): StillCurrent;
  /** Starts a new epoch (everything taken before is stale) and answers its own question. */
  advance(): StillCurrent;
}

export function epochClock(): EpochClock {
  let epoch = 0;
  const take = (): StillCurrent => {
    const taken = epoch;
    return () => taken === epoch;
  };
  return {
    take,
    advance() {
      epoch += 1;
      return take();
    },
  };
}

/** Moves on whenever another project, or Home, is shown: actions inside a project take it. */
export const projectOnScreen = epochClock();

/** Orders the openings and closings of projects themselves: the one started last wins. */
export const projectOpenings = epochClock();
