// Leaving a linked project and closing the window while the server is silent: nothing waits for
// an upload longer than its bound, nothing typed is lost, no upload goes to the wrong project, and
// an upload cut off is sent when the project is next opened.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { registerClerkFactory, resetAccountsForTests, type ClerkClient } from "../lib/accounts/instance";
import type { LinkStatus, PushOutcome } from "../lib/types";
import { deferred, scriptBridge, type Handler } from "../test/bridge";
import { entry, project, root } from "../test/fixtures";
import * as commands from "../lib/commands";
import { changedOnDiskText, useAppStore } from ".";
import { clearAutoSyncTimer } from "./syncSlice";
import { closingUploadLimitMs, prepareWindowClose } from "./windowClose";
import { leftUploads, releaseLimitMs } from "./uploads";

const store = useAppStore;
const mainPath = `${root}/main.tex`;
const other = "/home/ana/Other";
const cloudId = "5f0c2c7a-8d1e-4b7a-9c3e-222222222222";
const linkedAt = 1_700_000_000_000;
const summary = { id: cloudId, name: "Thesis", updated_at: linkedAt, file_count: 1, size: 10 };
const pushed: PushOutcome = { status: "ok", meta: { ...summary, updated_at: linkedAt + 1 }, current: null };
const linked = (localChanges: boolean): LinkStatus => ({
  linked: true,
  link: { id: cloudId, updatedAt: linkedAt, syncedAt: linkedAt },
  localChanges,
});

const fakeClerk = { session: { getToken: async () => "session-token" } } as unknown as ClerkClient;

function cloudBridge(extra: Record<string, Handler> = {}) {
  const disk: Record<string, string> = { [mainPath]: "on this device" };
  const bridge = scriptBridge({
    open_project: (a) => project({ path: a.path as string, name: String(a.path).split("/").pop() }),
    list_directory: () => ({ files: [entry("main.tex")], path: root }),
    read_file: (a) => ({ content: disk[a.path as string] ?? "", path: a.path }),
    write_file: (a) => {
      disk[a.path as string] = a.content as string;
      return { success: true, path: a.path };
    },
    file_exists: () => false,
    list_recent_projects: () => [],
    cloud_link_status: () => linked(false),
    cloud_list: () => [summary],
    cloud_push: () => pushed,
    ...extra,
  });
  return { ...bridge, disk };
}

/** The linked project on screen with `typed` in the editor (unsaved unless it is the disk's text). */
function showProject(typed = "on this device") {
  store.setState({
    currentProject: project(),
    currentFile: mainPath,
    savedContent: "on this device",
    fileContent: typed,
    sync: { status: "synced", linked: true },
  });
}

async function typeAndSave(text: string) {
  store.getState().updateContent(text);
  await store.getState().saveFile(mainPath, text);
}

beforeEach(() => {
  vi.useFakeTimers();
  store.setState(store.getInitialState(), true);
  registerClerkFactory(() => fakeClerk);
  const settings = { serverUrl: "http://127.0.0.1:8747", compileMode: "auto" as const, autoSync: true };
  localStorage.setItem("vellora.cloud", JSON.stringify(settings));
  store.setState({ cloudSettings: settings });
});

afterEach(() => {
  clearAutoSyncTimer();
  vi.useRealTimers();
  localStorage.clear();
  resetAccountsForTests();
  delete window.__VELLORA_IPC__;
});

describe("leaving a project while its upload hangs", () => {
  it("Home comes at once; the upload goes on and is forgotten once the server has it", async () => {
    const push = deferred<PushOutcome>();
    const bridge = cloudBridge({ cloud_push: () => push.promise });
    showProject();
    await typeAndSave("last words");
    await store.getState().closeProject();
    await vi.advanceTimersByTimeAsync(0);

    expect(store.getState().currentProject).toBeNull();
    expect(bridge.argsOf("cloud_push")).toHaveLength(1);
    expect(leftUploads.has(root)).toBe(true);
    push.resolve(pushed);
    await vi.advanceTimersByTimeAsync(0);
    expect(leftUploads.has(root)).toBe(false);
  });

  it("opening another project gives up an upload still held behind a silent exchange, and never sends it for the new one", async () => {
    const pull = deferred<unknown>();
    const bridge = cloudBridge({ cloud_pull_current: () => pull.promise, cloud_link_status: () => linked(false) });
    showProject();
    void store.getState().pullFromCloud(); // the server keeps this one
    await vi.advanceTimersByTimeAsync(0);
    await typeAndSave("last words");
    const opening = store.getState().loadProject(other);
    await vi.advanceTimersByTimeAsync(releaseLimitMs - 1);
    expect(bridge.names()).not.toContain("open_project");
    await vi.advanceTimersByTimeAsync(1);
    await opening;

    expect(store.getState().currentProject?.path).toBe(other);
    pull.resolve({ file_count: 1, updated_at: linkedAt });
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.argsOf("cloud_push")).toEqual([]);
    expect(leftUploads.has(root)).toBe(true);
  });

  it("an upload left from before is sent when its project is opened again with changes here only", async () => {
    leftUploads.remember(root);
    const bridge = cloudBridge({ cloud_link_status: () => linked(true) });
    await store.getState().loadProject(root);
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.argsOf("cloud_push")).toHaveLength(1);
    expect(leftUploads.has(root)).toBe(false);
  });

  it.each([
    ["no upload was left", false, linked(true), [summary]],
    ["the cloud copy changed meanwhile (a conflict to decide)", true, linked(true), [{ ...summary, updated_at: linkedAt + 5 }]],
  ])("nothing is sent on opening when %s", async (_name, left, status, list) => {
    if (left) leftUploads.remember(root);
    const bridge = cloudBridge({ cloud_link_status: () => status, cloud_list: () => list });
    await store.getState().loadProject(root);
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.argsOf("cloud_push")).toEqual([]);
  });
});

describe("closing the window", () => {
  it("saves the unsaved file and sends the pending upload of two quick saves, once", async () => {
    const bridge = cloudBridge();
    showProject();
    await typeAndSave("first");
    await vi.advanceTimersByTimeAsync(500);
    await typeAndSave("second");
    store.getState().updateContent("second and third");

    expect(await prepareWindowClose()).toEqual({ close: true });
    expect(bridge.disk[mainPath]).toBe("second and third");
    expect(bridge.argsOf("cloud_push")).toHaveLength(1);
    expect(leftUploads.has(root)).toBe(false);
  });

  it("waits for a silent server a few seconds at most, and leaves the upload for the next opening", async () => {
    const push = deferred<PushOutcome>();
    const bridge = cloudBridge({ cloud_push: () => push.promise });
    showProject();
    await typeAndSave("last words");
    let verdict: unknown = null;
    void prepareWindowClose().then((v) => (verdict = v));
    await vi.advanceTimersByTimeAsync(closingUploadLimitMs - 1);
    expect(verdict).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(verdict).toEqual({ close: true });
    expect(bridge.argsOf("cloud_push")).toHaveLength(1);
    expect(leftUploads.has(root)).toBe(true);
    push.reject("Network error: the program ended"); // as the program's end does
    await vi.advanceTimersByTimeAsync(0);
    expect(leftUploads.has(root)).toBe(true);
  });

  it("with nothing unsaved and nothing pending, it is ready at once", async () => {
    const bridge = cloudBridge();
    showProject();
    expect(await prepareWindowClose()).toEqual({ close: true });
    expect(bridge.names()).toEqual([]);
  });

  it("what is typed while the uploads are awaited is saved before the window may close", async () => {
    const push = deferred<PushOutcome>();
    const bridge = cloudBridge({ cloud_push: () => push.promise });
    showProject();
    await typeAndSave("saved before");
    let verdict: unknown = null;
    void prepareWindowClose().then((v) => (verdict = v));
    await vi.advanceTimersByTimeAsync(1000);
    store.getState().updateContent("saved before, and typed while waiting");
    await vi.advanceTimersByTimeAsync(closingUploadLimitMs);
    expect(verdict).toEqual({ close: true });
    expect(bridge.disk[mainPath]).toBe("saved before, and typed while waiting");
  });

  it.each([
    ["another program changed the file", commands.changedOnDiskMessage(mainPath), changedOnDiskText(mainPath)],
    ["the disk refused it", "Failed to write file 'main.tex': Permission denied (os error 13)",
      "Failed to write file 'main.tex': Permission denied (os error 13)"],
  ])("a refused save keeps the window and gives the reason when %s", async (_name, answer, reason) => {
    cloudBridge({ write_file: () => Promise.reject(answer) });
    showProject("precious");
    expect(await prepareWindowClose()).toEqual({ close: false, file: mainPath, reason });
    expect(store.getState().fileContent).toBe("precious");
  });

  it("a failed save keeps the window: the error bar says why and nothing is uploaded", async () => {
    const refused = "Failed to write file 'main.tex': Permission denied (os error 13)";
    const bridge = cloudBridge({ write_file: () => Promise.reject(refused) });
    showProject("precious");
    expect(await prepareWindowClose()).toEqual({ close: false, file: mainPath, reason: refused });
    expect(store.getState().error).toBe(refused);
    expect(store.getState().fileContent).toBe("precious");
    expect(bridge.argsOf("cloud_push")).toEqual([]);
  });
});
