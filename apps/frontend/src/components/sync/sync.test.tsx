import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { formatSyncAge } from "../../lib/format";
import { useAppStore, type SyncState } from "../../store";
import { ConflictBanner } from "./ConflictBanner";
import { linkedLook, SyncButton } from "./SyncButton";

const now = Date.parse("2026-03-10T12:00:00Z");
const ago = (seconds: number) => now - seconds * 1000;

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  useAppStore.setState({ cloudSettings: { serverUrl: "http://127.0.0.1:8747", compileMode: "auto", autoSync: true } });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("formatSyncAge", () => {
  it.each([
    [undefined, ""],
    [0, ""],
    [ago(59.4), "just now"],
    [ago(59.6), "1 min ago"],
    [ago(-3600), "just now"], // a server clock ahead of ours
    [ago(150), "3 min ago"], // 2.5 min rounds up
    [ago(90 * 60), "2 h ago"],
    [ago(23 * 3600 + 1799), "23 h ago"],
  ])("%s reads %j", (stamp, text) => expect(formatSyncAge(stamp, now)).toBe(text));

  it("shows the local date from a day on", () => {
    expect(formatSyncAge(ago(2 * 86400), now)).toBe(new Date(ago(2 * 86400)).toLocaleDateString());
  });
});

describe("the sync button", () => {
  it.each<[SyncState, string]>([
    [{ status: "syncing", linked: true }, "Syncing…"],
    [{ status: "conflict", linked: true }, "Changed on another device: see the banner"],
    [{ status: "error", linked: true, message: "Sign in to use the server." }, "Sync failed: Sign in to use the server."],
    [{ status: "error", linked: true }, "Sync failed: "],
    [{ status: "synced", linked: true, remote: { updated_at: ago(30) } }, "Synced just now. Click to sync now."],
    [
      { status: "synced", linked: true, remote: { updated_at: ago(300) }, message: "Updated from another device" },
      "Synced 5 min ago · Updated from another device. Click to sync now.",
    ],
    [{ status: "idle", linked: true }, "Click to sync now"],
    [{ status: "idle", linked: true, message: "Not in the cloud any more. Sync to upload it again." }, "Not in the cloud any more. Sync to upload it again."],
  ])("%j has the tooltip %j", (sync, tooltip) => expect(linkedLook(sync, now).tooltip).toBe(tooltip));

  async function hoverTooltip(element: HTMLElement) {
    vi.useFakeTimers();
    fireEvent.mouseEnter(element.closest("span") as HTMLElement);
    act(() => vi.advanceTimersByTime(400));
    return screen.getByRole("tooltip").textContent;
  }

  it.each(["", "   "])("with the server address %j it only says where to set one", async (serverUrl) => {
    useAppStore.setState({ cloudSettings: { serverUrl, compileMode: "auto", autoSync: true }, sync: { status: "idle", linked: true } });
    render(<SyncButton />);
    expect(screen.queryByRole("button")).toBeNull();
    expect(await hoverTooltip(screen.getByTestId("sync-unset"))).toBe("Set a server address in Settings to sync between devices");
  });

  // A first upload that failed says why, as a linked project's does, and a click tries again.
  it.each<[SyncState, string]>([
    [{ status: "idle", linked: false }, "Upload this project so your other devices can open it"],
    [
      { status: "error", linked: false, message: "Server error 500: disk quota exceeded" },
      "Sync failed: Server error 500: disk quota exceeded",
    ],
  ])("an unlinked project (%j) offers the first upload, which links it", async (sync, tooltip) => {
    const syncNow = vi.fn(async () => {});
    useAppStore.setState({ syncNow, sync });
    render(<SyncButton />);
    const button = screen.getByRole("button", { name: "Sync" });
    expect(button.querySelector(".text-destructive") !== null).toBe(sync.status === "error");
    fireEvent.click(button);
    expect(syncNow).toHaveBeenCalledWith({ link: true });
    expect(await hoverTooltip(button)).toBe(tooltip);
  });

  it("a linked project syncs on a click, and not while syncing", () => {
    const syncNow = vi.fn(async () => {});
    useAppStore.setState({ syncNow, sync: { status: "synced", linked: true } });
    render(<SyncButton />);
    fireEvent.click(screen.getByRole("button", { name: "Sync now" }));
    expect(syncNow).toHaveBeenCalledWith();
    act(() => useAppStore.setState({ sync: { status: "syncing", linked: true } }));
    expect((screen.getByRole("button", { name: "Sync now" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("the conflict banner", () => {
  const remote = { updated_at: Date.now() - 10 * 60_000 };

  it.each<[string, SyncState, string, string[]]>([
    [
      "a newer version without changes here",
      { status: "idle", linked: true, behind: true, remote },
      "A newer version from another device is in the cloud (10 min ago).",
      ["Use the cloud version", "Dismiss"],
    ],
    [
      "changes on both sides",
      { status: "conflict", linked: true, remote },
      "This project was changed on another device (10 min ago) and on this one.",
      ["Use the cloud version", "Keep this device's version", "Dismiss"],
    ],
  ])("%s", (_, sync, text, buttons) => {
    useAppStore.setState({ sync });
    render(<ConflictBanner />);
    expect(screen.getByRole("alert").textContent).toContain(text);
    expect(screen.getAllByRole("button").map((b) => b.textContent || b.getAttribute("aria-label"))).toEqual(buttons);
  });

  it("a dismissal lasts until the state or the cloud copy changes", () => {
    useAppStore.setState({ sync: { status: "conflict", linked: true, remote } });
    render(<ConflictBanner />);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
    act(() => useAppStore.setState({ sync: { status: "conflict", linked: true, remote: { ...remote } } }));
    expect(screen.queryByRole("alert")).toBeNull();
    act(() => useAppStore.setState({ sync: { status: "conflict", linked: true, remote: { updated_at: remote.updated_at + 1 } } }));
    expect(screen.getByRole("alert")).toBeTruthy();
  });
});
