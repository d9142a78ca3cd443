import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, scriptBridge, settle, type Handler } from "../test/bridge";
import { entry, project, root } from "../test/fixtures";
import type { CloudProjectSummary, LinkStatus, PushOutcome } from "../lib/types";
import { keepThisVersion, overwriteCloudQuestion, replaceUnsavedQuestion, takeCloudVersion } from "../components/sync/conflictChoices";
import { overwriteOnDisk, reloadFromDisk } from "../components/layout/diskChangeChoices";
import { registerClerkFactory, resetAccountsForTests, type ClerkClient } from "../lib/accounts/instance";
import { useAppStore } from ".";
import { clearAutoSyncTimer, messages, type SyncState } from "./syncSlice";

// The identity provider's client: signed in or not, with a session token of its own.
const account = { signedIn: true };
const fakeClerk = {
  get session() {
    return account.signedIn ? { getToken: async () => "session-token" } : null;
  },
} as unknown as ClerkClient;

const store = useAppStore;
const serverUrl = "http://127.0.0.1:8747";
const auth = { url: serverUrl, token: "session-token" };
const mainPath = `${root}/main.tex`;
const cloudId = "5f0c2c7a-8d1e-4b7a-9c3e-222222222222";
const linkedAt = 1_700_000_000_000;

const linked = (localChanges = false): LinkStatus => ({
  linked: true,
  link: { id: cloudId, updatedAt: linkedAt, syncedAt: linkedAt },
  localChanges,
});
const unlinked: LinkStatus = { linked: false, link: null, localChanges: true };

function summary(overrides: Partial<CloudProjectSummary> = {}): CloudProjectSummary {
  return { id: cloudId, name: "Thesis", updated_at: linkedAt, file_count: 3, size: 2048, ...overrides };
}

/** A project on disk with a server behind it; `cloudText` is what a download writes. */
function cloudBridge(extra: Record<string, Handler> = {}, cloudText = "from the cloud") {
  const disk: Record<string, string> = { [mainPath]: "on this device" };
  const bridge = scriptBridge({
    open_project: (a) => project({ path: a.path as string }),
    list_directory: () => ({ files: [entry("main.tex")], path: root }),
    read_file: (a) => ({ content: disk[a.path as string] ?? "", path: a.path }),
    write_file: (a) => {
      disk[a.path as string] = a.content as string;
      return { success: true, path: a.path };
    },
    file_exists: () => false,
    list_recent_projects: () => [],
    cloud_link_status: () => linked(),
    cloud_list: () => [summary()],
    cloud_pull_current: () => {
      disk[mainPath] = cloudText;
      return { file_count: 1, updated_at: linkedAt + 60_000 };
    },
    cloud_push: (): PushOutcome => ({ status: "ok", meta: summary({ updated_at: linkedAt + 1 }), current: null }),
    ...extra,
  });
  return { ...bridge, disk };
}

/** The project open in the view, as `loadProject` leaves it, without the opening's commands. */
function showProject({ unsaved = false, linkedNow = true } = {}) {
  store.setState({
    currentProject: project(),
    currentFile: mainPath,
    savedContent: "on this device",
    fileContent: unsaved ? "typed here" : "on this device",
    sync: { status: "idle", linked: linkedNow },
  });
}

function useServer(url = serverUrl, autoSync = true) {
  const settings = { serverUrl: url, compileMode: "auto" as const, autoSync };
  localStorage.setItem("vellora.cloud", JSON.stringify(settings));
  store.setState({ cloudSettings: settings });
}

/** Types `text` into the open file and saves it, as Control+S does. */
async function typeAndSave(text: string) {
  store.getState().updateContent(text);
  await store.getState().saveFile(mainPath, text);
}

/** A write_file that, as the native side, writes only while the file holds the text it names. */
function checkedWrite(disk: () => Record<string, string>): Handler {
  return (a) => {
    const path = a.path as string;
    if (a.expected !== undefined && disk()[path] !== a.expected) throw `'${path}' was changed on disk since you opened it.`;
    disk()[path] = a.content as string;
    return { success: true, path };
  };
}

beforeEach(() => {
  store.setState(store.getInitialState(), true);
  account.signedIn = true;
  registerClerkFactory(() => fakeClerk);
  useServer();
});

afterEach(() => {
  clearAutoSyncTimer();
  vi.useRealTimers();
  localStorage.clear();
  resetAccountsForTests();
  delete window.__VELLORA_IPC__;
});

describe("refreshSync", () => {
  const newer = summary({ updated_at: linkedAt + 60_000 });
  it.each([
    {
      name: "an unlinked project",
      status: unlinked,
      sync: { status: "idle", linked: false },
      commands: ["cloud_link_status"],
    },
    {
      name: "a linked project while signed out",
      status: linked(),
      signedOut: true,
      sync: { status: "idle", linked: true },
      commands: ["cloud_link_status"],
    },
    {
      name: "a linked project as the cloud has it",
      status: linked(),
      sync: { status: "synced", linked: true, remote: summary() },
      commands: ["cloud_link_status", "cloud_list"],
    },
    {
      name: "a linked project changed here only",
      status: linked(true),
      sync: { status: "idle", linked: true, remote: summary() },
      commands: ["cloud_link_status", "cloud_list"],
    },
    {
      name: "a newer cloud copy and changes here",
      status: linked(true),
      list: [newer],
      sync: { status: "conflict", linked: true, remote: newer, message: messages.conflictOnOpen },
      commands: ["cloud_link_status", "cloud_list", "cloud_match_current"],
    },
    {
      name: "a newer cloud copy holding exactly the files here (an upload whose answer was lost)",
      status: linked(true),
      list: [newer],
      matched: { linked: true, link: { id: cloudId, updatedAt: newer.updated_at, syncedAt: linkedAt + 90_000 }, localChanges: false },
      sync: { status: "synced", linked: true, remote: newer },
      commands: ["cloud_link_status", "cloud_list", "cloud_match_current"],
    },
    {
      name: "a newer cloud copy, nothing changed here, automatic sync on",
      status: linked(),
      list: [newer],
      sync: { status: "synced", linked: true, remote: newer, message: messages.updated },
      commands: ["cloud_link_status", "cloud_list", "cloud_pull_current", "read_file", "list_directory", "file_exists"],
      editor: "from the cloud",
    },
    {
      name: "a newer cloud copy, nothing changed here, automatic sync off",
      status: linked(),
      list: [newer],
      autoSync: false,
      sync: { status: "idle", linked: true, remote: newer, behind: true, message: messages.behind },
      commands: ["cloud_link_status", "cloud_list"],
    },
    {
      name: "a newer cloud copy and unsaved edits in the editor (never replaced by a download)",
      status: linked(),
      list: [newer],
      unsaved: true,
      sync: { status: "conflict", linked: true, remote: newer, message: messages.conflictOnOpen },
      commands: ["cloud_link_status", "cloud_list"],
      editor: "typed here",
    },
    {
      name: "a project no longer in the cloud",
      status: linked(),
      list: [summary({ id: "someone-else" })],
      sync: { status: "idle", linked: true, message: messages.missing },
      commands: ["cloud_link_status", "cloud_list"],
    },
  ])("$name", async ({ status, list, matched, signedOut, autoSync, unsaved, sync, commands, editor }) => {
    account.signedIn = !signedOut;
    useServer(serverUrl, autoSync ?? true);
    const bridge = cloudBridge({
      cloud_link_status: () => status,
      cloud_list: () => list ?? [summary()],
      cloud_match_current: () => matched ?? status,
    });
    showProject({ unsaved, linkedNow: false });
    await store.getState().refreshSync();

    expect(store.getState().sync).toEqual(sync);
    expect(bridge.names()).toEqual(commands);
    if (commands.includes("cloud_list")) expect(bridge.argsOf("cloud_list")).toEqual([{ auth }]);
    expect(store.getState().fileContent).toBe(editor ?? (unsaved ? "typed here" : "on this device"));
  });

  it("a failure keeps what was known and shows the message", async () => {
    const refused = "Cannot reach the server at http://127.0.0.1:8747. Is it running, and is the address right?";
    cloudBridge({ cloud_list: () => Promise.reject(refused) });
    showProject();
    await store.getState().refreshSync();
    expect(store.getState().sync).toEqual({ status: "error", linked: true, message: refused });
  });

  it("an answer for a project no longer open is dropped", async () => {
    const list = deferred<unknown>();
    cloudBridge({
      cloud_list: () => list.promise,
      cloud_link_status: () => (store.getState().currentProject?.path === root ? linked() : unlinked),
    });
    showProject();
    const refreshing = store.getState().refreshSync();
    await settle();
    await store.getState().loadProject("/home/ana/Other");
    const other = store.getState().sync;
    list.resolve([summary({ updated_at: linkedAt + 60_000 })]);
    await refreshing;
    expect(store.getState().sync).toBe(other);
    expect(store.getState().currentProject?.path).toBe("/home/ana/Other");
  });
});

describe("syncNow", () => {
  it.each([
    {
      name: "a first upload links the project",
      options: { link: true },
      linkedNow: false,
      push: (): PushOutcome => ({ status: "ok", meta: summary(), current: null }),
      sync: { status: "synced", linked: true, remote: summary() },
    },
    {
      name: "an upload answered with a conflict",
      push: (): PushOutcome => ({ status: "conflict", meta: null, current: summary({ updated_at: 5 }) }),
      sync: { status: "conflict", linked: true, remote: summary({ updated_at: 5 }), message: messages.conflictOnUpload },
    },
    {
      name: "a refused upload of an unlinked project keeps it unlinked",
      options: { link: true },
      linkedNow: false,
      push: () => Promise.reject("The project is larger than 25 MB"),
      sync: { status: "error", linked: false, message: "The project is larger than 25 MB" },
    },
    {
      name: "signed out",
      signedOut: true,
      push: () => null,
      sync: { status: "error", linked: true, message: "Sign in to use the server." },
      noPush: true,
    },
    {
      name: "a blank server address sends nothing anywhere",
      url: "  ",
      push: () => null,
      sync: { status: "error", linked: true, message: "No server address. Set it in Settings (gear icon)." },
      noPush: true,
    },
  ])("$name", async ({ options, linkedNow, push, sync, signedOut, noPush, url }) => {
    account.signedIn = !signedOut;
    if (url !== undefined) useServer(url);
    const bridge = cloudBridge({ cloud_push: push });
    showProject({ linkedNow: linkedNow ?? true });
    await store.getState().syncNow(options);
    expect(store.getState().sync).toEqual(sync);
    expect(bridge.argsOf("cloud_push")).toEqual(noPush ? [] : [{ auth, name: "Thesis", mainFile: "main.tex", force: false }]);
  });

  it("does nothing for an unlinked project unless asked to link it", async () => {
    const bridge = cloudBridge();
    showProject({ linkedNow: false });
    await store.getState().syncNow();
    expect(bridge.calls).toEqual([]);
  });

  it("saves unsaved edits first and uploads once, and shows syncing meanwhile", async () => {
    vi.useFakeTimers();
    const push = deferred<PushOutcome>();
    const bridge = cloudBridge({ cloud_push: () => push.promise });
    showProject({ unsaved: true });
    const syncing = store.getState().syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.names()).toEqual(["write_file", "cloud_push"]);
    expect(store.getState().sync.status).toBe("syncing");
    push.resolve({ status: "ok", meta: summary(), current: null });
    await syncing;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(bridge.names()).toEqual(["write_file", "cloud_push"]);
  });

  // The upload would carry the file as it is on disk and show the editor's text as synced.
  it.each([
    ["the disk is full", "Failed to write file 'main.tex': the disk is full", { error: "Failed to write file 'main.tex': the disk is full", changedOnDisk: null }],
    ["the file changed on disk", `'${mainPath}' was changed on disk since you opened it.`, { error: null, changedOnDisk: mainPath }],
  ])("an upload whose save fails (%s) sends nothing, and says why", async (_, refusal, shown) => {
    const bridge = cloudBridge({ write_file: () => Promise.reject(refusal) });
    showProject({ unsaved: true });
    store.setState({ sync: { status: "conflict", linked: true, remote: summary({ updated_at: linkedAt + 60_000 }) } });
    await store.getState().syncNow({ force: true });
    const s = store.getState();
    expect(bridge.names()).toEqual(["write_file"]);
    expect({ error: s.error, changedOnDisk: s.changedOnDisk }).toEqual(shown);
    expect(s.sync.status).toBe("conflict");
  });

  it("runs uploads one after the other, so the second starts from the link the first wrote", async () => {
    const first = deferred<PushOutcome>();
    const bridge = cloudBridge({ cloud_push: () => (bridge.argsOf("cloud_push").length === 1 ? first.promise : { status: "ok", meta: summary(), current: null }) });
    showProject();
    const one = store.getState().syncNow();
    const two = store.getState().syncNow();
    await settle();
    expect(bridge.names()).toEqual(["cloud_push"]);
    first.resolve({ status: "ok", meta: summary(), current: null });
    await Promise.all([one, two]);
    expect(bridge.names()).toEqual(["cloud_push", "cloud_push"]);
  });

  // The button shows the upload until it ends: a comparison with the cloud that ends meanwhile,
  // failed or not, is older news than the upload's own answer.
  it.each([
    { name: "fails", list: () => Promise.reject("Server error 503: busy") },
    { name: "finds a newer copy", list: () => [summary({ updated_at: linkedAt + 60_000 })] },
    { name: "finds the same copy", list: () => [summary()] },
  ])("a comparison with the cloud that $name while an upload runs leaves the upload's state", async ({ list }) => {
    const listed = deferred<void>();
    const push = deferred<PushOutcome>();
    const bridge = cloudBridge({ cloud_list: () => listed.promise.then(list), cloud_push: () => push.promise });
    showProject();
    const refreshing = store.getState().refreshSync();
    await settle();
    const syncing = store.getState().syncNow();
    await settle();
    const shown = [store.getState().sync.status];
    listed.resolve();
    await settle();
    shown.push(store.getState().sync.status);
    // The upload ends before anything is asserted, so that no later test waits behind it.
    const uploaded = summary({ updated_at: linkedAt + 90_000 });
    push.resolve({ status: "ok", meta: uploaded, current: null });
    await Promise.all([refreshing, syncing]);
    expect(shown).toEqual(["syncing", "syncing"]);
    expect(store.getState().sync).toEqual({ status: "synced", linked: true, remote: uploaded });
    expect(bridge.names()).not.toContain("cloud_pull_current");
  });

  it("the upload of a project left behind does not silence the next project's comparison", async () => {
    const push = deferred<PushOutcome>();
    cloudBridge({ cloud_push: () => push.promise });
    showProject();
    const syncing = store.getState().syncNow();
    await settle();
    await store.getState().loadProject("/home/ana/Other");
    await store.getState().refreshSync();
    const other = store.getState().sync;
    push.resolve({ status: "ok", meta: summary(), current: null });
    await syncing;
    expect(other).toEqual({ status: "synced", linked: true, remote: summary() });
    expect(store.getState().sync).toEqual(other);
  });

  it("an upload that ends after the project was closed changes nothing", async () => {
    const push = deferred<PushOutcome>();
    cloudBridge({ cloud_push: () => push.promise });
    showProject();
    const syncing = store.getState().syncNow();
    await settle();
    await store.getState().closeProject();
    push.resolve({ status: "conflict", meta: null, current: summary() });
    await syncing;
    expect(store.getState().sync).toEqual({ status: "idle", linked: false });
  });
});

describe("automatic upload after saving", () => {
  it("two saves 3 s apart upload once, 4 s after the second", async () => {
    vi.useFakeTimers();
    const bridge = cloudBridge();
    showProject();
    await typeAndSave("one");
    await vi.advanceTimersByTimeAsync(3000);
    await typeAndSave("two");
    await vi.advanceTimersByTimeAsync(3999);
    expect(bridge.argsOf("cloud_push")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.argsOf("cloud_push")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(bridge.argsOf("cloud_push")).toHaveLength(1);
  });

  it("closing 2 s after a save sends the upload as the project closes, and not again", async () => {
    vi.useFakeTimers();
    const bridge = cloudBridge();
    showProject();
    await typeAndSave("last words");
    await vi.advanceTimersByTimeAsync(2000);
    await store.getState().closeProject();
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.names()).toEqual(["write_file", "list_recent_projects", "cloud_push"]);
    expect(store.getState().currentProject).toBeNull();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(bridge.argsOf("cloud_push")).toHaveLength(1);
  });

  it("opening another project sends a pending upload of the one it replaces first", async () => {
    vi.useFakeTimers();
    const bridge = cloudBridge({ cloud_link_status: () => unlinked });
    showProject();
    await typeAndSave("last words");
    await store.getState().loadProject("/home/ana/Other");
    expect(bridge.names().slice(0, 3)).toEqual(["write_file", "cloud_push", "open_project"]);
  });

  it.each([
    ["the project is not linked", { linkedNow: false }, {}],
    ["automatic sync is off", {}, { autoSync: false }],
    ["nobody is signed in", {}, { signedOut: true }],
    ["the server address is blank", {}, { url: "   " }],
  ])("no upload is armed when %s", async (_, view, { autoSync, signedOut, url }: { autoSync?: boolean; signedOut?: boolean; url?: string }) => {
    vi.useFakeTimers();
    account.signedIn = !signedOut;
    useServer(url ?? serverUrl, autoSync ?? true);
    const bridge = cloudBridge();
    showProject(view);
    await typeAndSave("saved");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(bridge.names()).toEqual(["write_file"]);
  });

  it("a failed save arms nothing", async () => {
    vi.useFakeTimers();
    const bridge = cloudBridge({ write_file: () => Promise.reject("Failed to write file 'main.tex': Disk full") });
    showProject();
    await typeAndSave("lost?");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(bridge.names()).toEqual(["write_file"]);
  });
});

// "Synced" means the server has every change made here: a change leaves a synced project with
// changes waiting ("Click to sync now", as opening it again shows) until an upload's answer says
// the server has it, whatever ran meanwhile.
describe("changes made here", () => {
  const synced: SyncState = { status: "synced", linked: true, remote: summary(), message: messages.updated };
  const waiting: SyncState = { status: "idle", linked: true, remote: summary() };

  function changeBridge(extra: Record<string, Handler> = {}) {
    return cloudBridge({
      create_file: (a) => ({ success: true, path: a.path }),
      import_files: () => [`${root}/figure.png`],
      delete_file: () => null,
      ...extra,
    });
  }

  it.each<[string, () => Promise<unknown>]>([
    ["a save", () => typeAndSave("saved here")],
    ["a new file", () => store.getState().createNewFile("notes.tex")],
    ["an import", () => store.getState().importFilesInto(["/home/ana/figure.png"])],
    ["a deletion", () => store.getState().deletePath(`${root}/old.tex`)],
  ])("%s leaves a synced project with changes waiting, and nothing is sent with automatic sync off", async (_, change) => {
    vi.useFakeTimers();
    useServer(serverUrl, false);
    const bridge = changeBridge();
    showProject();
    store.setState({ sync: synced });
    await change();
    expect(store.getState().sync).toEqual(waiting);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(bridge.argsOf("cloud_push")).toEqual([]);

    // The sync button's upload: synced once its answer says so.
    await store.getState().syncNow();
    expect(store.getState().sync).toEqual({ status: "synced", linked: true, remote: summary({ updated_at: linkedAt + 1 }) });
  });

  it.each<[string, SyncState]>([
    ["a conflict", { status: "conflict", linked: true, remote: summary(), message: messages.conflictOnUpload }],
    ["a failure", { status: "error", linked: true, message: "Server error 503: busy" }],
    ["a newer copy in the cloud", { status: "idle", linked: true, remote: summary(), behind: true, message: messages.behind }],
    ["an unlinked project", { status: "idle", linked: false }],
  ])("a save leaves %s as it was", async (_, sync) => {
    changeBridge();
    showProject();
    store.setState({ sync });
    await typeAndSave("saved here");
    expect(store.getState().sync).toEqual(sync);
  });

  it("a failed save changes nothing", async () => {
    changeBridge({ write_file: () => Promise.reject("Failed to write file 'main.tex': the disk is full") });
    showProject();
    store.setState({ sync: synced });
    await typeAndSave("not written");
    expect(store.getState().sync).toEqual(synced);
  });

  // The upload read the files before the save: the server has not got it.
  it("a save while an upload is on its way leaves changes waiting after its answer; the next upload syncs", async () => {
    const push = deferred<PushOutcome>();
    const bridge = changeBridge({ cloud_push: () => (bridge.argsOf("cloud_push").length === 1 ? push.promise : uploaded) });
    const uploaded: PushOutcome = { status: "ok", meta: summary({ updated_at: linkedAt + 2 }), current: null };
    useServer(serverUrl, false);
    showProject({ unsaved: true });
    store.setState({ sync: synced });
    const syncing = store.getState().syncNow();
    await settle();
    // The upload's own save went before it: that one it carries.
    expect(bridge.names()).toEqual(["write_file", "cloud_push"]);
    await typeAndSave("saved while uploading");
    push.resolve({ status: "ok", meta: summary({ updated_at: linkedAt + 1 }), current: null });
    await syncing;
    expect(store.getState().sync).toEqual({ status: "idle", linked: true, remote: summary({ updated_at: linkedAt + 1 }) });
    await store.getState().syncNow();
    expect(store.getState().sync).toEqual({ status: "synced", linked: true, remote: summary({ updated_at: linkedAt + 2 }) });
  });

  it("a save while the project is compared with the cloud, or while a download runs, is a change waiting", async () => {
    const listed = deferred<void>();
    const pulled = deferred<void>();
    changeBridge({
      cloud_list: () => listed.promise.then(() => [summary()]),
      cloud_pull_current: () => pulled.promise.then(() => ({ file_count: 1, updated_at: linkedAt + 60_000 })),
    });
    showProject();
    const comparing = store.getState().refreshSync();
    await settle();
    await store.getState().saveFile(`${root}/other.tex`, "saved meanwhile");
    listed.resolve();
    await comparing;
    expect(store.getState().sync).toEqual(waiting);

    const pulling = store.getState().pullFromCloud();
    await settle();
    await store.getState().saveFile(`${root}/other.tex`, "saved during the download");
    pulled.resolve();
    await pulling;
    expect(store.getState().sync).toEqual({ status: "idle", linked: true, remote: { ...summary(), updated_at: linkedAt + 60_000 } });
  });
});

describe("pullFromCloud", () => {
  it("downloads, replaces the open file's text, lists again and looks for its PDF", async () => {
    const bridge = cloudBridge();
    showProject();
    await store.getState().pullFromCloud();
    expect(bridge.names()).toEqual(["cloud_pull_current", "read_file", "list_directory", "file_exists"]);
    expect(bridge.argsOf("cloud_pull_current")).toEqual([{ auth, force: false }]);
    const s = store.getState();
    expect([s.fileContent, s.savedContent]).toEqual(["from the cloud", "from the cloud"]);
    expect(s.sync).toEqual({ status: "synced", linked: true, remote: { updated_at: linkedAt + 60_000 }, message: messages.downloaded });
  });

  it("a download that ends after another project opened leaves that project alone", async () => {
    const pull = deferred<unknown>();
    cloudBridge({ cloud_pull_current: () => pull.promise, cloud_link_status: () => unlinked });
    showProject();
    const pulling = store.getState().pullFromCloud();
    await settle();
    await store.getState().loadProject("/home/ana/Other");
    const view = store.getState();
    pull.resolve({ file_count: 1, updated_at: 1 });
    await pulling;
    const after = store.getState();
    expect([after.sync, after.fileContent, after.filesVersion]).toEqual([view.sync, view.fileContent, view.filesVersion]);
  });

  // Typed while the download runs, on the text it then replaces: a save must not write that over
  // the other device's version unasked, nor may an automatic upload take it to the cloud.
  /** Downloads with `typed` typed into the editor meanwhile; the download writes `cloudText` over
   * the open file, or leaves it as it was. */
  async function typeDuringDownload(typed: string, cloudText?: string) {
    vi.useFakeTimers();
    const pull = deferred<unknown>();
    const bridge = cloudBridge({ cloud_pull_current: () => pull.promise, write_file: checkedWrite(() => bridge.disk) });
    showProject();
    const pulling = store.getState().pullFromCloud();
    await vi.advanceTimersByTimeAsync(0);
    store.getState().updateContent(typed);
    if (cloudText !== undefined) bridge.disk[mainPath] = cloudText;
    pull.resolve({ file_count: 1, updated_at: linkedAt + 60_000 });
    await pulling;
    return bridge;
  }

  it("text typed on a text the download replaced stays unsaved on that text, and its save is refused", async () => {
    const bridge = await typeDuringDownload("typed during the download", "from the cloud");
    let s = store.getState();
    expect([s.fileContent, s.savedContent]).toEqual(["typed during the download", "on this device"]);
    expect(s.sync).toMatchObject({ status: "conflict", message: messages.conflictWhileDownloading });

    // Control+S: refused as any write over a change on disk; nothing is armed.
    expect(await store.getState().saveFile(mainPath, "typed during the download")).toBe(false);
    expect([bridge.disk[mainPath], store.getState().changedOnDisk]).toEqual(["from the cloud", mainPath]);
    // "Overwrite it with this text" writes it, and still arms no upload: the conflict stands.
    expect(await store.getState().overwriteOpenFile()).toBe(true);
    await vi.advanceTimersByTimeAsync(10_000);
    s = store.getState();
    expect(bridge.disk[mainPath]).toBe("typed during the download");
    expect([bridge.argsOf("cloud_push"), s.sync.status]).toEqual([[], "conflict"]);
  });

  it("text typed on a text the download left as it was is saved and uploaded as usual", async () => {
    const bridge = await typeDuringDownload("typed during the download");
    const s = store.getState();
    expect([s.fileContent, s.savedContent, s.sync.status]).toEqual(["typed during the download", "on this device", "synced"]);
    expect(await store.getState().saveFile(mainPath, "typed during the download")).toBe(true);
    await vi.advanceTimersByTimeAsync(4000);
    expect(bridge.argsOf("cloud_push")).toHaveLength(1);
  });

  // The native side wrote nothing: a file was saved here after the last sync.
  it("a file changed here stops the download, and the user is asked to decide", async () => {
    const bridge = cloudBridge({ cloud_pull_current: () => ({ changed: "main.tex", file_count: 0, updated_at: linkedAt + 60_000 }) });
    showProject();
    store.setState({ sync: { status: "idle", linked: true, remote: summary({ updated_at: linkedAt + 60_000 }) } });
    await store.getState().pullFromCloud();
    expect(bridge.names()).toEqual(["cloud_pull_current"]);
    const s = store.getState();
    expect([s.fileContent, s.savedContent]).toEqual(["on this device", "on this device"]);
    expect(s.sync).toEqual({
      status: "conflict", linked: true, remote: summary({ updated_at: linkedAt + 60_000 }), message: messages.conflictWhileDownloading,
    });
  });

  // An upload armed by a save may start while the download runs: it shows its own state, but the
  // editor must still show what the download put on disk, never the replaced text as saved.
  it("the editor shows the downloaded text even when an upload started meanwhile", async () => {
    const pull = deferred<unknown>();
    const push = deferred<PushOutcome>();
    const bridge = cloudBridge({ cloud_pull_current: () => pull.promise, cloud_push: () => push.promise });
    showProject();
    const pulling = store.getState().pullFromCloud();
    await settle();
    const syncing = store.getState().syncNow();
    await settle();
    bridge.disk[mainPath] = "from the cloud";
    pull.resolve({ file_count: 1, updated_at: linkedAt + 60_000 });
    await pulling;
    const s = store.getState();
    expect([s.fileContent, s.savedContent]).toEqual(["from the cloud", "from the cloud"]);
    expect(s.sync.status).toBe("syncing");
    push.resolve({ status: "ok", meta: summary({ updated_at: linkedAt + 90_000 }), current: null });
    await syncing;
  });

  it("a failure keeps what was known and shows the message", async () => {
    cloudBridge({ cloud_pull_current: () => Promise.reject("Refusing unsafe path from server: ../x") });
    showProject();
    store.setState({ sync: { status: "idle", linked: true, behind: true, remote: summary() } });
    await store.getState().pullFromCloud();
    expect(store.getState().sync).toEqual({
      status: "error", linked: true, behind: true, remote: summary(), message: "Refusing unsafe path from server: ../x",
    });
  });
});

describe("the conflict banner's choices", () => {
  it.each([
    { choice: "use the cloud version", unsaved: false, answer: undefined, acts: true },
    { choice: "use the cloud version", unsaved: true, answer: "Ok", acts: true },
    { choice: "use the cloud version", unsaved: true, answer: "Cancel", acts: false },
    { choice: "keep this device's version", answer: "Ok", acts: true },
    { choice: "keep this device's version", answer: "Cancel", acts: false },
    { choice: "keep this device's version", answer: "the box failed", acts: false },
  ])("$choice with unsaved edits $unsaved, answered $answer: acts $acts", async ({ choice, unsaved, answer, acts }) => {
    // The shell answers the native box with the label of the button pressed.
    const bridge = cloudBridge({
      "plugin:dialog|message": () => (answer === "the box failed" ? Promise.reject(answer) : answer),
    });
    showProject({ unsaved });
    store.setState({ sync: { status: "conflict", linked: true, remote: summary({ updated_at: linkedAt + 60_000 }) } });
    const cloud = choice === "use the cloud version";
    await (cloud ? takeCloudVersion() : keepThisVersion());

    const question = cloud ? replaceUnsavedQuestion : overwriteCloudQuestion;
    expect(bridge.argsOf("plugin:dialog|message").map((a) => a.message)).toEqual(answer === undefined ? [] : [question]);
    const command = cloud ? "cloud_pull_current" : "cloud_push";
    expect(bridge.argsOf(command)).toHaveLength(acts ? 1 : 0);
    if (acts) expect(bridge.argsOf(command)[0]).toMatchObject({ force: true });
    if (!acts) expect(store.getState().fileContent).toBe(unsaved ? "typed here" : "on this device");
  });

  // Without a conflict (a newer copy and nothing changed here when it was compared), taking it
  // replaces only what the last sync left: an edit saved since stops it.
  it("use the cloud version of a newer copy keeps edits saved since", async () => {
    const bridge = cloudBridge();
    showProject();
    store.setState({ sync: { status: "idle", linked: true, behind: true, remote: summary({ updated_at: linkedAt + 60_000 }) } });
    await takeCloudVersion();
    expect(bridge.argsOf("cloud_pull_current")).toEqual([{ auth, force: false }]);
  });

  it("signed out, a choice fails in the sync state", async () => {
    account.signedIn = false;
    const bridge = cloudBridge();
    showProject();
    store.setState({ sync: { status: "conflict", linked: true, remote: summary() } });
    await takeCloudVersion();
    expect(store.getState().sync).toMatchObject({ status: "error", message: "Sign in to use the server." });
    expect(bridge.calls).toEqual([]);
  });
});

// A conflict ends once what made it is gone: each choice about the open file judges it again.
describe("a conflict after text was typed on a version a download replaced", () => {
  /** The download wrote the cloud version over the open file while "typed here" was typed on the
   * older one; Control+S was refused. The link names the cloud version already. */
  let diskFull: string | undefined;
  beforeEach(() => (diskFull = undefined));

  /** `agree`: every question is answered with its OK button, else with Cancel. */
  async function bothBanners(agree = true) {
    vi.useFakeTimers();
    const pull = deferred<unknown>();
    const write = checkedWrite(() => bridge.disk);
    const bridge = cloudBridge({
      cloud_pull_current: () => pull.promise,
      write_file: (a) => {
        if (diskFull !== undefined) throw diskFull;
        return write(a);
      },
      cloud_list: () => [summary({ updated_at: linkedAt + 60_000 })],
      cloud_link_status: () => ({ ...linked(), link: { id: cloudId, updatedAt: linkedAt + 60_000, syncedAt: linkedAt + 61_000 } }),
      "plugin:dialog|message": (a) => (agree ? a.okLabel : a.cancelLabel),
    });
    showProject();
    const pulling = store.getState().pullFromCloud();
    await vi.advanceTimersByTimeAsync(0);
    store.getState().updateContent("typed here");
    bridge.disk[mainPath] = "from the cloud";
    pull.resolve({ file_count: 1, updated_at: linkedAt + 60_000 });
    await pulling;
    expect(await store.getState().saveFile(mainPath, "typed here")).toBe(false);
    expect([store.getState().sync.status, store.getState().changedOnDisk]).toEqual(["conflict", mainPath]);
    return bridge;
  }

  it("reloading the file from disk ends it: the status is synced and the next save uploads", async () => {
    const bridge = await bothBanners();
    await reloadFromDisk();
    const s = store.getState();
    expect([s.fileContent, s.savedContent, s.changedOnDisk]).toEqual(["from the cloud", "from the cloud", null]);
    expect(s.sync).toEqual({ status: "synced", linked: true, remote: summary({ updated_at: linkedAt + 60_000 }) });

    await typeAndSave("from the cloud, and a line saved after");
    await vi.advanceTimersByTimeAsync(4000);
    expect(bridge.argsOf("cloud_push")).toEqual([expect.objectContaining({ force: false })]);
  });

  it.each([
    { choice: "overwriting the file with the typed text", act: overwriteOnDisk },
    { choice: "declining to drop the typed text", act: reloadFromDisk, agree: false },
  ])("$choice keeps it, and no upload is armed", async ({ act, agree = true }) => {
    const bridge = await bothBanners(agree);
    await act();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(store.getState().sync).toMatchObject({ status: "conflict", typedOnReplaced: { file: mainPath } });
    expect(bridge.argsOf("cloud_push")).toEqual([]);
    expect(bridge.argsOf("cloud_list")).toEqual([]);
  });

  it("keeping this device's version writes the typed text on disk, then uploads it over the cloud copy", async () => {
    const bridge = await bothBanners();
    await keepThisVersion();
    const s = store.getState();
    expect(bridge.disk[mainPath]).toBe("typed here");
    expect([s.savedContent, s.changedOnDisk, s.sync.status]).toEqual(["typed here", null, "synced"]);
    expect(bridge.argsOf("cloud_push")).toEqual([expect.objectContaining({ force: true })]);
    // Without Control+S first, the same: the agreement covers the open file.
    await bothBanners();
    store.setState({ changedOnDisk: null });
    await keepThisVersion();
    expect(store.getState().sync.status).toBe("synced");
  });

  it("keeping this device's version when the file cannot be written says why and sends nothing", async () => {
    const bridge = await bothBanners();
    const refusal = `Failed to write file '${mainPath}': the disk is full`;
    diskFull = refusal;
    await keepThisVersion();
    const s = store.getState();
    expect([s.error, s.sync.status, s.fileContent]).toEqual([refusal, "conflict", "typed here"]);
    expect(bridge.argsOf("cloud_push")).toEqual([]);
  });
});

describe("the cloud project list", () => {
  it("fills the list; a failure keeps the previous list and shows its text", async () => {
    const bridge = cloudBridge();
    await store.getState().loadCloudProjects();
    expect(store.getState().cloudProjects).toEqual([summary()]);
    expect(bridge.argsOf("cloud_list")).toEqual([{ auth }]);

    const list = deferred<unknown>();
    cloudBridge({ cloud_list: () => list.promise });
    const loading = store.getState().loadCloudProjects();
    expect([store.getState().cloudLoading, store.getState().cloudProjects]).toEqual([true, [summary()]]);
    list.reject("Not signed in or session expired: invalid session token: expired");
    await loading;
    const s = store.getState();
    expect([s.cloudLoading, s.cloudProjects, s.cloudError]).toEqual([
      false, [summary()], "Not signed in or session expired: invalid session token: expired",
    ]);
  });

  it.each([
    ["signed out", { signedOut: true }],
    ["the server address is blank", { url: " " }],
  ])("%s: empty, no error, nothing sent", async (_, { signedOut, url }: { signedOut?: boolean; url?: string }) => {
    account.signedIn = !signedOut;
    useServer(url ?? serverUrl);
    store.setState({ cloudProjects: [summary()], cloudError: "old" });
    const bridge = cloudBridge();
    await store.getState().loadCloudProjects();
    expect([store.getState().cloudProjects, store.getState().cloudError]).toEqual([[], null]);
    expect(bridge.calls).toEqual([]);
  });

  it("deleting removes the item without asking for the list again; a failure shows in the list", async () => {
    const other = summary({ id: "other", name: "Other" });
    store.setState({ cloudProjects: [summary(), other] });
    const bridge = cloudBridge({ cloud_delete: () => null });
    await store.getState().deleteCloudProject(cloudId);
    expect(bridge.names()).toEqual(["cloud_delete"]);
    expect(bridge.argsOf("cloud_delete")).toEqual([{ auth, id: cloudId }]);
    expect(store.getState().cloudProjects).toEqual([other]);

    cloudBridge({ cloud_delete: () => Promise.reject("Server error 500: disk full") });
    await store.getState().deleteCloudProject("other");
    expect([store.getState().cloudProjects, store.getState().cloudError]).toEqual([[other], "Server error 500: disk full"]);
  });

  it("opening downloads into the default place and opens the folder it answers", async () => {
    const folder = "/home/ana/Documents/Vellora/Cloud/Thesis";
    const bridge = cloudBridge({ cloud_download: () => folder });
    await store.getState().openCloudProject(cloudId);
    expect(bridge.argsOf("cloud_download")).toEqual([{ auth, id: cloudId, parentDir: null }]);
    expect(bridge.argsOf("open_project")).toEqual([{ path: folder }]);
    expect([store.getState().currentProject?.path, store.getState().isLoading]).toEqual([folder, false]);
  });

  it.each<[string, { signedOut?: boolean }, Handler, string]>([
    ["the download fails", {}, () => Promise.reject("Server error 404: not found"), "Server error 404: not found"],
    ["nobody is signed in", { signedOut: true }, () => "/x", "Sign in to use the server."],
  ])("when %s, the error bar says so", async (_, { signedOut }, download, text) => {
    account.signedIn = !signedOut;
    const bridge = cloudBridge({ cloud_download: download });
    await store.getState().openCloudProject(cloudId);
    const s = store.getState();
    expect([s.error, s.isLoading, s.currentProject]).toEqual([`Could not open the cloud project: ${text}`, false, null]);
    expect(bridge.argsOf("open_project")).toEqual([]);
  });
});
