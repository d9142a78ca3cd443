import { beforeEach, describe, expect, it } from "vitest";
import type { ClerkClient } from "../lib/accounts/instance";
import { resetAccountNoticeForTests } from "./accountSlice";
import { useAppStore } from "./index";

/** A provider client whose state a test changes; its listeners hear of each change. */
function providerClient() {
  const listeners = new Set<() => void>();
  const clerk = {
    loaded: false,
    session: null as object | null,
    user: null as { id: string } | null,
    addListener(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  const change = (next: Partial<typeof clerk>) => {
    Object.assign(clerk, next);
    listeners.forEach((l) => l());
  };
  return { clerk: clerk as unknown as ClerkClient, change };
}

describe("the account slice", () => {
  beforeEach(() => {
    resetAccountNoticeForTests();
    useAppStore.setState({ account: { status: "none", userId: null }, tokenInMemoryNotice: false });
  });

  it("is none without accounts, then follows the provider client", () => {
    expect(useAppStore.getState().account).toEqual({ status: "none", userId: null });
    const { clerk, change } = providerClient();
    useAppStore.getState().followAccount(clerk);
    expect(useAppStore.getState().account.status).toBe("loading");
    change({ loaded: true });
    expect(useAppStore.getState().account).toEqual({ status: "signed-out", userId: null });
    change({ session: {}, user: { id: "user_1" } });
    expect(useAppStore.getState().account).toEqual({ status: "signed-in", userId: "user_1" });
    change({ session: null, user: null });
    expect(useAppStore.getState().account).toEqual({ status: "signed-out", userId: null });
  });

  it("shows the memory-only notice once a run", () => {
    const store = useAppStore.getState();
    store.noteTokenKeptInMemory();
    expect(useAppStore.getState().tokenInMemoryNotice).toBe(true);
    store.dismissTokenNotice();
    store.noteTokenKeptInMemory();
    expect(useAppStore.getState().tokenInMemoryNotice).toBe(false);
  });
});
