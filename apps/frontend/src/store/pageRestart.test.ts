import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { scriptBridge, type Handler } from "../test/bridge";
import { entry, project, root } from "../test/fixtures";
import { useAppStore } from ".";
import { readOpenWork, recordOpenWork, restartNotice, restoreAfterRestart, type OpenWork } from "./pageRestart";

const store = useAppStore;
const mainPath = `${root}/main.tex`;
const introPath = `${root}/chapters/intro.tex`;

/** A storage that keeps what is written, or refuses every write. */
function memoryStorage({ refuse = false } = {}) {
  const items = new Map<string, string>();
  const writes: string[] = [];
  return {
    writes,
    getItem: (key: string) => items.get(key) ?? null,
    setItem(key: string, value: string) {
      if (refuse) throw new DOMException("full", "QuotaExceededError");
      writes.push(value);
      items.set(key, value);
    },
  };
}

function projectBridge(extra: Record<string, Handler> = {}) {
  const disk: Record<string, string> = { [mainPath]: "\\documentclass{article}\n", [introPath]: "Intro as saved" };
  return scriptBridge({
    cancel_compile: () => false,
    open_project: (a) => project({ path: a.path as string }),
    list_directory: () => ({ files: [entry("chapters", true), entry("main.tex")], path: root }),
    read_file: (a) => {
      const content = disk[a.path as string];
      if (content === undefined) throw `Failed to read file '${a.path}': No such file or directory (os error 2)`;
      return { content, path: a.path };
    },
    write_file: (a) => ({ success: true, path: a.path }),
    file_exists: () => false,
    list_recent_projects: () => [project()],
    cloud_link_status: () => ({ linked: false, link: null, localChanges: true }),
    ...extra,
  });
}

beforeEach(() => {
  store.setState(store.getInitialState(), true);
});

afterEach(() => {
  delete window.__VELLORA_IPC__;
});

describe("what the person is told once the page is back", () => {
  const edited: OpenWork = { project: root, file: introPath, unsaved: true };
  const saved: OpenWork = { ...edited, unsaved: false };
  const cases: Array<[string, Parameters<typeof restartNotice>, string]> = [
    [
      "a crash with unsaved edits names the file as the project does",
      ["crashed", edited, false],
      "The editor stopped unexpectedly and was started again. Your unsaved changes to 'chapters/intro.tex' were lost; your files are as they were last saved.",
    ],
    [
      "nothing unsaved, memory",
      ["memory", saved, false],
      "The editor ran out of memory and was started again. Your files are as they were last saved.",
    ],
    [
      "stopped on Home, a build stopped",
      ["stopped", null, true],
      "The editor was stopped and started again. Your files are as they were last saved. The build that was running was stopped.",
    ],
    [
      "a file outside the project is named by its name",
      ["crashed", { project: root, file: "/tmp/notes.tex", unsaved: true }, false],
      "The editor stopped unexpectedly and was started again. Your unsaved changes to 'notes.tex' were lost; your files are as they were last saved.",
    ],
  ];
  it.each(cases)("%s", (_, args, text) => expect(restartNotice(...args)).toBe(text));
});

describe("the record of what is open", () => {
  it("follows the project, the file and whether it is saved, written only when it changes", async () => {
    projectBridge();
    const storage = memoryStorage();
    const stop = recordOpenWork(store, storage);
    expect(readOpenWork(storage)).toEqual({ project: null, file: null, unsaved: false });

    await store.getState().loadProject(root);
    expect(readOpenWork(storage)).toEqual({ project: root, file: mainPath, unsaved: false });
    const writes = storage.writes.length;
    store.getState().updateContent("edited");
    store.getState().updateContent("edited more");
    expect(readOpenWork(storage)?.unsaved).toBe(true);
    expect(storage.writes.length).toBe(writes + 1);

    await store.getState().saveFile(mainPath, store.getState().fileContent);
    expect(readOpenWork(storage)?.unsaved).toBe(false);
    await store.getState().closeProject();
    expect(readOpenWork(storage)).toEqual({ project: null, file: null, unsaved: false });
    stop();
  });

  it("a storage that refuses writes stops nothing", () => {
    const stop = recordOpenWork(store, memoryStorage({ refuse: true }));
    expect(() => store.getState().updateContent("typed")).not.toThrow();
    stop();
  });

  it.each([
    ["nothing recorded", null, null],
    ["not JSON", "{", null],
    ["not an object", "42", null],
    ["wrong types read as nothing", '{"project": 7, "file": "", "unsaved": "yes"}', { project: null, file: null, unsaved: false }],
  ])("reads %s safely", (_, text, expected) => {
    const storage = memoryStorage();
    if (text !== null) storage.setItem("vellora.openWork", text);
    expect(readOpenWork(storage)).toEqual(expected);
  });
});

describe("opening again what the page before had open", () => {
  it("stops the orphaned build, opens the project and the file that was open, and says what was lost", async () => {
    const bridge = projectBridge({ cancel_compile: () => true });
    await restoreAfterRestart("crashed", { project: root, file: introPath, unsaved: true });

    expect(bridge.names()[0]).toBe("cancel_compile");
    const state = store.getState();
    expect(state.currentProject?.path).toBe(root);
    expect(state.currentFile).toBe(introPath);
    expect(state.fileContent).toBe("Intro as saved");
    expect(state.error).toBe(
      "The editor stopped unexpectedly and was started again. Your unsaved changes to 'chapters/intro.tex' were lost; " +
        "your files are as they were last saved. The build that was running was stopped.",
    );
  });

  it("a project that cannot be opened again says why below the notice", async () => {
    projectBridge({
      open_project: () => {
        throw "Failed to open project '/home/ana/Thesis': No such file or directory (os error 2)";
      },
    });
    await restoreAfterRestart("crashed", { project: root, file: mainPath, unsaved: false });
    expect(store.getState().currentProject).toBeNull();
    expect(store.getState().error).toBe(
      "The editor stopped unexpectedly and was started again. Your files are as they were last saved.\n\n" +
        "Failed to open project '/home/ana/Thesis': No such file or directory (os error 2)",
    );
  });

  it("with nothing recorded, Home stays and only the notice shows", async () => {
    const bridge = projectBridge();
    await restoreAfterRestart("memory", null);
    expect(bridge.names()).toEqual(["cancel_compile"]);
    expect(store.getState().error).toBe("The editor ran out of memory and was started again. Your files are as they were last saved.");
  });
});
