import { beforeEach, describe, expect, it } from "vitest";
import type { ClerkClient } from "../lib/accounts/instance";
import { resetAccountNoticeForTests } from "./accountSlice";
import { useAppStore } from "./index";

/** A provider client whose state a test changes; its listeners hear of each change. */
function providerClient() {
  const listeners = new Set<() => void>();
  const statusHandlers = new Set<(status: string) => void>();
  const clerk = {
    loaded: false,
    status: "loading",
    session: null as object | null,
    user: null as { id: string } | null,
    addListener(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    on(event: string, handler: (status: string) => void, options?: { notify?: boolean }) {
      if (event !== "status") return;
      statusHandlers.add(handler);
      if (options?.notify && clerk.status !== "loading") handler(clerk.status);
    },
  };
  const change = (next: Partial<typeof clerk>) => {
    Object.assign(clerk, next);
    listeners.forEach((l) => l());
  };
  /** As the real client ends its loading: the kept session is there, and only the status event
   * says so (no change event follows until the session token is next refreshed). */
  const finishLoading = (next: Partial<typeof clerk>) => {
    Object.assign(clerk, { loaded: true, status: "ready" }, next);
    statusHandlers.forEach((h) => h("ready"));
  };
  return { clerk: clerk as unknown as ClerkClient, change, finishLoading };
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

  it("is signed in as soon as loading ends with a kept session, without a change event", () => {
    const { clerk, finishLoading } = providerClient();
    useAppStore.getState().followAccount(clerk);
    expect(useAppStore.getState().account.status).toBe("loading");
    finishLoading({ session: {}, user: { id: "user_1" } });
    expect(useAppStore.getState().account).toEqual({ status: "signed-in", userId: "user_1" });
  });

  it("takes the state of a client that finished loading before it was followed", () => {
    const { clerk, finishLoading } = providerClient();
    finishLoading({});
    useAppStore.getState().followAccount(clerk);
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
