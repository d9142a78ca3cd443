// Saves that meet a file changed on disk by another program: nothing is written, the person
// chooses between overwriting it and reloading it.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DiskChangeBanner } from "../components/layout/DiskChangeBanner";
import { overwriteOnDisk, reloadFromDisk } from "../components/layout/diskChangeChoices";
import { saveAndCompile, saveOpenFile } from "../components/layout/fileActions";
import { deferred, scriptBridge, settle, type Handler } from "../test/bridge";
import { entry, project, result, root } from "../test/fixtures";
import { isUnsaved, textOf, useAppStore } from ".";

const store = useAppStore;
const mainPath = `${root}/main.tex`;
const introPath = `${root}/intro.tex`;
const changedMessage = `'${mainPath}' was changed on disk since you opened it.`;

/** The native question box: the label of the button pressed, and the questions it asked. */
let boxAnswer = "Cancel";
const asked: string[] = [];

/** A project on a disk that another program may change; write_file checks `expected` as the
 * native side does. */
function diskBridge(extra: Record<string, Handler> = {}) {
  const disk: Record<string, string> = { [mainPath]: "read\r\n", [introPath]: "intro" };
  const bridge = scriptBridge({
    open_project: () => project(),
    list_directory: () => ({ files: [entry("intro.tex"), entry("main.tex")], path: root }),
    read_file: (a) => ({ content: disk[a.path as string], path: a.path }),
    write_file: (a) => {
      const path = a.path as string;
      if (a.expected !== undefined && disk[path] !== undefined && disk[path] !== a.expected) {
        throw `'${path}' was changed on disk since you opened it.`;
      }
      disk[path] = a.content as string;
      return { success: true, path };
    },
    file_exists: () => false,
    list_recent_projects: () => [project()],
    "plugin:dialog|message": (a) => {
      asked.push(a.message as string);
      return boxAnswer;
    },
    cloud_link_status: () => ({ linked: false, link: null, localChanges: false }),
    compile_document: () => result(),
    ...extra,
  });
  return { ...bridge, disk };
}

async function openWithEdits(edit: string) {
  await store.getState().loadProject(root);
  store.getState().updateContent(edit);
}

beforeEach(() => {
  store.setState(store.getInitialState(), true);
  boxAnswer = "Cancel";
  asked.length = 0;
});

afterEach(() => {
  cleanup();
  delete window.__VELLORA_IPC__;
});

describe("a save names what was read", () => {
  it("sends the text last read, then the text last written; two quick saves follow each other", async () => {
    const bridge = diskBridge();
    await openWithEdits("one");
    const first = saveOpenFile();
    store.getState().updateContent("two");
    const second = saveOpenFile();
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(bridge.argsOf("write_file")).toEqual([
      { path: mainPath, content: "one", expected: "read\r\n" },
      { path: mainPath, content: "two", expected: "one" },
    ]);
    expect(bridge.disk[mainPath]).toBe("two");
    expect(isUnsaved(store.getState())).toBe(false);
  });
});

describe("a file changed on disk", () => {
  it("is not written over: the edits stay unsaved, the banner asks, the disk keeps the other text", async () => {
    const bridge = diskBridge();
    await openWithEdits("my edits");
    bridge.disk[mainPath] = "another program's text";

    expect(await saveOpenFile()).toBe(false);
    const s = store.getState();
    expect(bridge.disk[mainPath]).toBe("another program's text");
    expect([s.changedOnDisk, s.error, textOf(s.fileContent)]).toEqual([mainPath, null, "my edits"]);
    expect(isUnsaved(s)).toBe(true);

    render(<DiskChangeBanner />);
    expect(screen.getByRole("alert").textContent).toContain("'main.tex' was changed on disk since you opened it.");
    fireEvent.click(screen.getByRole("button", { name: "Overwrite it with this text" }));
    await settle();
    await settle();
    expect(bridge.disk[mainPath]).toBe("my edits");
    expect(bridge.argsOf("write_file").at(-1)).toEqual({ path: mainPath, content: "my edits" });
    expect(store.getState().changedOnDisk).toBeNull();
    expect(isUnsaved(store.getState())).toBe(false);
    expect(screen.queryByRole("alert")).toBeNull();
    // The next save checks against the text it wrote.
    store.getState().updateContent("more");
    expect(await saveOpenFile()).toBe(true);
    expect(bridge.argsOf("write_file").at(-1)).toEqual({ path: mainPath, content: "more", expected: "my edits" });
  });

  it("is reloaded only once the person agreed to drop the edits", async () => {
    const bridge = diskBridge();
    await openWithEdits("my edits");
    bridge.disk[mainPath] = "another program's text";
    await saveOpenFile();

    boxAnswer = "Cancel";
    await reloadFromDisk();
    expect(asked.at(-1)).toEqual("Reload 'main.tex' as it is on disk? Your unsaved edits will be lost.");
    expect(textOf(store.getState().fileContent)).toBe("my edits");
    expect(store.getState().changedOnDisk).toBe(mainPath);

    boxAnswer = "Reload from disk";
    await reloadFromDisk();
    const s = store.getState();
    expect([textOf(s.fileContent), s.changedOnDisk, isUnsaved(s)]).toEqual(["another program's text", null, false]);
    expect(bridge.disk[mainPath]).toBe("another program's text");
  });

  it("without edits, a save still finds the change and a reload asks nothing", async () => {
    const bridge = diskBridge();
    await store.getState().loadProject(root);
    bridge.disk[mainPath] = "another program's text";
    expect(await saveOpenFile()).toBe(false);
    expect(bridge.disk[mainPath]).toBe("another program's text");
    await reloadFromDisk();
    expect(asked).toEqual([]);
    expect(textOf(store.getState().fileContent)).toBe("another program's text");
  });

  it("F5 compiles only once the person chose which text the file holds", async () => {
    const bridge = diskBridge();
    await openWithEdits("my edits");
    bridge.disk[mainPath] = "another program's text";
    await saveAndCompile();
    expect(bridge.names()).not.toContain("compile_document");
    await overwriteOnDisk();
    await saveAndCompile();
    // The build then lists the project's files, as each build does when it ends.
    expect(bridge.names().slice(-3)).toEqual(["write_file", "compile_document", "list_directory"]);
  });

  it("opening another file asks before the edits go, and staying keeps the choice open", async () => {
    const bridge = diskBridge();
    await openWithEdits("my edits");
    bridge.disk[mainPath] = "another program's text";

    boxAnswer = "Cancel";
    await store.getState().loadFile(introPath);
    expect(asked.at(-1)).toEqual(
      `Could not save main.tex: 'main.tex' was changed on disk since you opened it.\n\nDiscard the unsaved changes and go on?`,
    );
    expect([store.getState().currentFile, store.getState().changedOnDisk]).toEqual([mainPath, mainPath]);

    boxAnswer = "Leave without saving";
    await store.getState().loadFile(introPath);
    expect([store.getState().currentFile, store.getState().changedOnDisk]).toEqual([introPath, null]);
    expect(bridge.disk[mainPath]).toBe("another program's text");
  });

  it("an automatic save (before an upload, after a crash) writes nothing and shows the banner", async () => {
    const bridge = diskBridge();
    await openWithEdits("my edits");
    bridge.disk[mainPath] = "another program's text";
    const s = store.getState();
    expect(await s.saveFile(mainPath, s.fileContent)).toBe(false);
    expect(bridge.disk[mainPath]).toBe("another program's text");
    expect(store.getState().changedOnDisk).toBe(mainPath);
  });

  it("another failure goes to the error bar as before", async () => {
    diskBridge({ write_file: () => Promise.reject("Failed to write file 'main.tex': Disk full") });
    await openWithEdits("my edits");
    expect(await saveOpenFile()).toBe(false);
    expect([store.getState().changedOnDisk, store.getState().error]).toEqual([null, "Failed to write file 'main.tex': Disk full"]);
  });

  it("an answer for a file no longer open changes nothing", async () => {
    const write = deferred<unknown>();
    diskBridge({ write_file: () => write.promise });
    await openWithEdits("my edits");
    const saving = saveOpenFile();
    await settle();
    store.setState({ currentFile: introPath, fileContent: "intro", savedContent: "intro" });
    write.reject(changedMessage);
    expect(await saving).toBe(false);
    expect(store.getState().changedOnDisk).toBeNull();
  });
});
