// The one message of the error bar, and the way every action reports a failure into it. Actions
// never let a failure escape to their caller: a step that fails writes its text (with the action's
// own prefix) into `error`, unless the project it was for is no longer on screen.
//
// The bar says what is true now: an action the person asked for that then succeeds takes away
// the message of a failure that stood when it started (a delete that failed, then one that went
// through). A message that came while it ran is another action's, and stays. Work the person did
// not ask for (listings, the loads of a screen) leaves the bar alone.
import type { StoreApi } from "zustand";
import { errorText } from "../lib/utils";
import type { StillCurrent } from "./epoch";
import type { AppState } from "./index";
import type { Slice } from "./slice";

export interface ErrorBarFields {
  /** The message in the error bar; null hides it. */
  error: string | null;
}

export interface ErrorBarActions {
  setError(error: string | null): void;
  /** Called as an action the person asked for starts; call what it answers once the action has
   * succeeded, and the message that stood at the start goes. */
  clearOnSuccess(): () => void;
}

export const createErrorBarSlice: Slice<ErrorBarFields & ErrorBarActions> = (set, get) => ({
  error: null,

  setError(error) {
    set({ error });
  },

  clearOnSuccess() {
    const standing = get().error;
    return () => {
      if (standing !== null && get().error === standing) set({ error: null });
    };
  },
});

export interface AttemptOptions {
  /** Put before the failure's text, as in "Could not import: ". */
  prefix?: string;
  /** The failure is reported only while this answers true (see epoch.ts). */
  current?: StillCurrent;
}

/** Runs one step of an action; true when it ended without failure. A failure is shown in the
 * error bar and goes no further. */
export type Attempt = (step: () => Promise<unknown>, options?: AttemptOptions) => Promise<boolean>;

export function attemptInto(set: StoreApi<AppState>["setState"]): Attempt {
  return async (step, { prefix = "", current } = {}) => {
    try {
      await step();
      return true;
    } catch (failure) {
      if (!current || current()) set({ error: prefix + errorText(failure) });
      return false;
    }
  };
}
