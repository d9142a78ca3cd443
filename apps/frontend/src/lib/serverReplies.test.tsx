// Odd answers from a server, per binding and on the screens that show them: each binding hands
// back only what it promises, and Home, the Settings test and the sync tooltip show
// "Unexpected server reply" instead of failing.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { CloudProjects } from "../components/home/CloudProjects";
import { SettingsDialog } from "../components/settings/SettingsDialog";
import { linkedLook } from "../components/sync/SyncButton";
import { useAppStore } from "../store";
import { scriptBridge, settle } from "../test/bridge";
import { project } from "../test/fixtures";
import { registerClerkFactory, resetAccountsForTests, type ClerkClient } from "./accounts/instance";
import * as commands from "./commands";
import { unexpectedServerReply } from "./serverReplies";

const serverUrl = "http://127.0.0.1:8747";
/** What a 2xx page that is not JSON becomes on the native side. */
const portalPage = { error: "<!DOCTYPE html><html><head><title>Sign in to the Wi-Fi</title>" };
const summary = { id: "p1", name: "Thesis", updated_at: 1_700_000_000_000, file_count: 2, size: 2048 };

function signedIn() {
  const settings = { serverUrl, compileMode: "auto" as const, autoSync: false };
  localStorage.setItem("vellora.cloud", JSON.stringify(settings));
  useAppStore.setState({ cloudSettings: settings });
  registerClerkFactory(() => ({ session: { getToken: async () => "t" } }) as unknown as ClerkClient);
}

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  signedIn();
});

afterEach(() => {
  cleanup();
  delete window.__VELLORA_IPC__;
  resetAccountsForTests();
  localStorage.clear();
});

/** Answers of other shapes than the promised one, common to every binding. */
const notRecords: [string, unknown][] = [
  ["an HTML page", portalPage],
  ["null", null],
  ["a text", "ok"],
  ["a number", 42],
  ["an empty object", {}],
];

describe("the server's answers, per binding", () => {
  it.each<[string, unknown]>([
    ...notRecords,
    ["a list", [summary]],
    ["no engines", { version: "1.0" }],
    ["engines as a text", { version: "1.0", engines: "pdflatex" }],
    ["an engine that is not a text", { version: "1.0", engines: ["pdflatex", 5] }],
    ["a version that is a number", { version: 1, engines: [] }],
  ])("server_health: %s is refused", async (_, answer) => {
    scriptBridge({ server_health: () => answer });
    await expect(commands.serverHealth(serverUrl)).rejects.toBe(unexpectedServerReply);
  });

  it("server_health: a health record passes, other members kept", async () => {
    const health = { version: "1.4.0", engines: [], uptime: 5 };
    scriptBridge({ server_health: () => health });
    await expect(commands.serverHealth(serverUrl)).resolves.toEqual(health);
  });

  it.each<[string, unknown]>([
    ...notRecords,
    ["a list holding null", [summary, null]],
    ["an item without an id", [{ ...summary, id: undefined }]],
    ["an id that is a number", [{ ...summary, id: 7 }]],
    ["a name that is not a text", [{ ...summary, name: ["Thesis"] }]],
    ["a time stamp as a text", [{ ...summary, updated_at: "2026-12-14" }]],
    ["a fractional file count", [{ ...summary, file_count: 1.5 }]],
    ["a negative size", [{ ...summary, size: -1 }]],
  ])("cloud_list: %s is refused", async (_, answer) => {
    scriptBridge({ cloud_list: () => answer });
    await expect(commands.cloudList()).rejects.toBe(unexpectedServerReply);
  });

  it.each<[string, unknown]>([
    ["an empty list", []],
    ["summaries with more members", [summary, { ...summary, id: "p2", owner: "x" }]],
  ])("cloud_list: %s passes", async (_, answer) => {
    scriptBridge({ cloud_list: () => answer });
    await expect(commands.cloudList()).resolves.toEqual(answer);
  });

  it.each<[string, unknown]>([
    ...notRecords,
    ["an unknown status", { status: "done", meta: summary, current: null }],
    ["a success without its record", { status: "ok", meta: null, current: null }],
  ])("cloud_push: %s is refused", async (_, answer) => {
    scriptBridge({ cloud_push: () => answer });
    await expect(commands.cloudPush("Thesis", null)).rejects.toBe(unexpectedServerReply);
  });

  it.each<[string, unknown, unknown]>([
    ["a success", { status: "ok", meta: summary, current: null }, { status: "ok", meta: summary, current: null }],
    ["a conflict with the server's copy", { status: "conflict", meta: null, current: summary }, { status: "conflict", meta: null, current: summary }],
    ["a conflict whose copy is a text", { status: "conflict", meta: null, current: "p1" }, { status: "conflict", meta: null, current: null }],
    ["a conflict whose copy is a list", { status: "conflict", meta: null, current: [summary] }, { status: "conflict", meta: null, current: null }],
  ])("cloud_push: %s passes", async (_, answer, outcome) => {
    scriptBridge({ cloud_push: () => answer });
    await expect(commands.cloudPush("Thesis", null)).resolves.toEqual(outcome);
  });
});

describe("the screens, with a server that answers a web page", () => {
  it("Home's cloud section shows the failure, and so does a second try", async () => {
    scriptBridge({ cloud_list: () => portalPage });
    render(<CloudProjects />);
    await act(settle);
    await act(settle);
    expect(screen.getByRole("alert").textContent).toBe(unexpectedServerReply);
    fireEvent.click(screen.getByRole("button", { name: "Refresh cloud projects" }));
    await act(settle);
    await act(settle);
    expect(screen.getByRole("alert").textContent).toBe(unexpectedServerReply);
    expect(useAppStore.getState().cloudProjects).toEqual([]);
  });

  it("the Settings test says the reply was unexpected", async () => {
    scriptBridge({ server_health: () => portalPage });
    render(<SettingsDialog open onOpenChange={() => {}} />);
    fireEvent.change(screen.getByLabelText("Server address"), { target: { value: serverUrl } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Test" }));
      await settle();
    });
    expect(screen.getByRole("alert").textContent).toContain(unexpectedServerReply);
    expect(screen.getByRole("alert").textContent).not.toMatch(/TypeError|undefined/);
  });

  it("opening a linked project puts the failure in the sync tooltip", async () => {
    scriptBridge({
      cloud_link_status: () => ({ linked: true, link: { id: "p1", updatedAt: 1, syncedAt: 1 }, localChanges: false }),
      cloud_list: () => portalPage,
    });
    useAppStore.setState({ currentProject: project(), sync: { status: "idle", linked: false } });
    await useAppStore.getState().refreshSync();
    const { sync } = useAppStore.getState();
    expect(sync).toMatchObject({ status: "error", linked: true, message: unexpectedServerReply });
    expect(linkedLook(sync, Date.now()).tooltip).toBe(`Sync failed: ${unexpectedServerReply}`);
  });
});
