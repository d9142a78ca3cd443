// Who is signed in, as the rest of the interface needs to know it: the provider client decides
// (the provider's own hooks serve the account controls), and this slice follows it so that other
// screens and actions can read the sign-in from the store. Also whether the one notice that the
// sign-in lasts only this run is showing. A build without accounts stays "none".
import type { ClerkClient } from "../lib/accounts/instance";
import type { Slice } from "./slice";

export type AccountStatus = "none" | "loading" | "signed-out" | "signed-in";

export interface AccountState {
  status: AccountStatus;
  /** The provider's id of the signed-in user, else null. */
  userId: string | null;
}

export interface AccountFields {
  account: AccountState;
  /** The notice that, without a secret store, the sign-in ends when the program closes. */
  tokenInMemoryNotice: boolean;
}

export interface AccountActions {
  /** Follows the provider client from now on (called once, when the client exists). */
  followAccount(clerk: ClerkClient): void;
  /** Shows the memory-only notice, once a run. */
  noteTokenKeptInMemory(): void;
  dismissTokenNotice(): void;
}

let noticeShownThisRun = false;

function accountOf(clerk: Pick<ClerkClient, "loaded" | "session" | "user">): AccountState {
  if (!clerk.loaded) return { status: "loading", userId: null };
  return clerk.session ? { status: "signed-in", userId: clerk.user?.id ?? null } : { status: "signed-out", userId: null };
}

export const createAccountSlice: Slice<AccountFields & AccountActions> = (set) => ({
  account: { status: "none", userId: null },
  tokenInMemoryNotice: false,

  followAccount(clerk) {
    const follow = () => set({ account: accountOf(clerk) });
    follow();
    clerk.addListener(follow);
    // The end of loading (a kept session included) is no change event of the client: until the
    // session token was next refreshed, the store would still say "loading". Its status event is.
    clerk.on("status", follow, { notify: true });
  },

  noteTokenKeptInMemory() {
    if (noticeShownThisRun) return;
    noticeShownThisRun = true;
    set({ tokenInMemoryNotice: true });
  },

  dismissTokenNotice() {
    set({ tokenInMemoryNotice: false });
  },
});

/** Tests only. */
export function resetAccountNoticeForTests() {
  noticeShownThisRun = false;
}
