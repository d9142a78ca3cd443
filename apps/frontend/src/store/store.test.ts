import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, scriptBridge, settle, type Handler } from "../test/bridge";
import { entry, project, result, root } from "../test/fixtures";
import type { CompileResult, FileContent } from "../lib/types";
import { useAppStore } from ".";

const store = useAppStore;
const mainPath = `${root}/main.tex`;

/** The native question box: the label of the button pressed, and the questions it asked. */
let boxAnswer = "Cancel";
const asked: string[] = [];

/** A bridge that serves a small project: main.tex and a chapter, a PDF beside main.tex. */
function projectBridge(extra: Record<string, Handler> = {}) {
  const disk: Record<string, string> = {
    [mainPath]: "\\documentclass{article}\n\\usepackage{polyglossia}\n",
    [`${root}/chapters/intro.tex`]: "Intro",
  };
  const bridge = scriptBridge({
    open_project: (a) => project({ path: a.path as string }),
    list_directory: () => ({ files: [entry("chapters", true), entry("main.tex")], path: root }),
    read_file: (a) => {
      const content = disk[a.path as string];
      if (content === undefined) throw `Failed to read file '${a.path}': No such file or directory (os error 2)`;
      return { content, path: a.path as string } satisfies FileContent;
    },
    write_file: (a) => {
      disk[a.path as string] = a.content as string;
      return { success: true, path: a.path };
    },
    create_file: (a) => {
      disk[a.path as string] = "";
      return { success: true, path: a.path };
    },
    file_exists: (a) => a.path === `${root}/main.pdf`,
    list_recent_projects: () => [project()],
    "plugin:dialog|message": (a) => {
      asked.push(a.message as string);
      return boxAnswer;
    },
    cloud_link_status: () => ({ linked: false, link: null, localChanges: true }),
    ...extra,
  });
  return { ...bridge, disk };
}

async function openProjectWithEdits(edit = "edited") {
  await store.getState().loadProject(root);
  store.getState().updateContent(edit);
}

beforeEach(() => {
  store.setState(store.getInitialState(), true);
  boxAnswer = "Cancel";
  asked.length = 0;
});

afterEach(() => {
  delete window.__VELLORA_IPC__;
});

describe("opening and closing projects", () => {
  it("opens a project: lists it, loads the main file, guesses the engine, finds its PDF", async () => {
    const bridge = projectBridge();
    await store.getState().loadProject(root);

    expect(bridge.names()).toEqual([
      "open_project", "list_directory", "read_file", "file_exists", "list_recent_projects", "cloud_link_status",
    ]);
    expect(bridge.argsOf("read_file")).toEqual([{ path: mainPath }]);
    expect(bridge.argsOf("file_exists")).toEqual([{ path: `${root}/main.pdf` }]);
    const s = store.getState();
    expect(s.currentProject?.path).toBe(root);
    expect(s.files.map((f) => f.name)).toEqual(["chapters", "main.tex"]);
    expect(s.filesVersion).toBe(1);
    expect(s.currentFile).toBe(mainPath);
    expect(s.savedContent).toBe(s.fileContent);
    expect(s.selectedEngine).toBe("xelatex");
    expect(s.settings.defaultEngine).toBe("xelatex");
    expect([s.pdfPath, s.pdfRevision]).toEqual([`${root}/main.pdf`, 1]);
    expect([s.isLoading, s.error]).toEqual([false, null]);
  });

  it("starts pdf.js's worker while a project opens, and ends it when the project turns out to have no PDF", async () => {
    const workers: { url: string; ended: boolean }[] = [];
    vi.stubGlobal(
      "Worker",
      class {
        state: { url: string; ended: boolean };
        constructor(url: string) {
          this.state = { url: String(url), ended: false };
          workers.push(this.state);
        }
        terminate() {
          this.state.ended = true;
        }
      },
    );
    try {
      const opened = deferred<unknown>();
      projectBridge({ open_project: () => opened.promise, file_exists: () => false });
      const opening = store.getState().loadProject(root);
      // Started before the native side has answered.
      expect(workers).toHaveLength(1);
      expect(workers[0].url).toMatch(/pdf\.worker/);
      opened.resolve(project());
      await opening;
      expect(workers.map((w) => w.ended)).toEqual([true]);

      projectBridge();
      await store.getState().loadProject(root);
      expect(store.getState().pdfPath).toBe(`${root}/main.pdf`);
      expect(workers.map((w) => w.ended)).toEqual([true, false]);
      // Opened again with its PDF, the running worker serves.
      await store.getState().loadProject(root);
      expect(workers).toHaveLength(2);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("saves the open file before opening another project", async () => {
    const bridge = projectBridge();
    await openProjectWithEdits("my edits");
    await store.getState().loadProject("/home/ana/Other");

    expect(bridge.disk[mainPath]).toBe("my edits");
    expect(bridge.names().slice(6, 8)).toEqual(["write_file", "open_project"]);
    expect(store.getState().currentProject?.path).toBe("/home/ana/Other");
  });

  it("keeps the previous project and shows the message when opening fails", async () => {
    projectBridge();
    await store.getState().loadProject(root);
    scriptBridge({ open_project: () => Promise.reject("Project directory '/gone' does not exist") });
    await store.getState().loadProject("/gone");

    const s = store.getState();
    expect(s.error).toBe("Project directory '/gone' does not exist");
    expect([s.currentProject?.path, s.currentFile, s.isLoading]).toEqual([root, mainPath, false]);
  });

  it("the later of two openings wins, whatever order the answers come in", async () => {
    const first = deferred<unknown>();
    projectBridge({
      open_project: (a) => (a.path === "/slow" ? first.promise : project({ path: a.path as string, name: "fast" })),
    });
    const slow = store.getState().loadProject("/slow");
    const fast = store.getState().loadProject("/fast");
    await fast;
    first.resolve(project({ path: "/slow", name: "slow" }));
    await slow;
    expect(store.getState().currentProject?.name).toBe("fast");
  });

  it("createProject answers true once open, false with the message on failure", async () => {
    const bridge = projectBridge({
      create_project: (a) => {
        const options = a.options as { name: string; path: string };
        if (options.name === "taken") throw "The folder '/x' already exists and is not empty; choose a new or empty folder";
        return project({ path: options.path, name: options.name });
      },
    });
    const options = { name: "Thesis", path: root, template: "article", language: "fr" as const };
    expect(await store.getState().createProject(options)).toBe(true);
    expect(bridge.argsOf("create_project")).toEqual([{ options }]);
    expect(store.getState().currentFile).toBe(mainPath);

    expect(await store.getState().createProject({ name: "taken", path: "/x" })).toBe(false);
    expect(store.getState().error).toMatch(/^The folder '\/x' already exists/);
    expect(store.getState().currentProject?.path).toBe(root);
  });

  it("closing saves unsaved edits, empties the view and lists the recent projects", async () => {
    const bridge = projectBridge();
    await openProjectWithEdits("closing edits");
    store.setState({ error: "old", compileResult: result() });
    const before = bridge.calls.length;
    await store.getState().closeProject();

    expect(bridge.names().slice(before)).toEqual(["write_file", "list_recent_projects"]);
    expect(bridge.disk[mainPath]).toBe("closing edits");
    const s = store.getState();
    expect([s.currentProject, s.currentFile, s.files, s.compileResult, s.pdfPath, s.error]).toEqual([
      null, null, [], null, null, null,
    ]);
  });
});

describe("files", () => {
  it("a save keeps later typing unsaved; a failed save keeps the file marked unsaved", async () => {
    const write = deferred<unknown>();
    projectBridge({ write_file: () => write.promise });
    await store.getState().loadProject(root);
    store.getState().updateContent("v1");
    const saving = store.getState().saveFile(mainPath, "v1");
    store.getState().updateContent("v2");
    write.resolve({ success: true, path: mainPath });
    await saving;
    expect([store.getState().savedContent, store.getState().fileContent]).toEqual(["v1", "v2"]);

    scriptBridge({ write_file: () => Promise.reject("Failed to write file 'main.tex': Permission denied (os error 13)") });
    await store.getState().saveFile(mainPath, "v2");
    expect(store.getState().savedContent).toBe("v1");
    expect(store.getState().error).toBe("Failed to write file 'main.tex': Permission denied (os error 13)");
  });

  it("switching files saves the unsaved edits of the open file first", async () => {
    const bridge = projectBridge();
    await openProjectWithEdits("unsaved work");
    await store.getState().loadFile(`${root}/chapters/intro.tex`);

    expect(bridge.disk[mainPath]).toBe("unsaved work");
    expect(store.getState().currentFile).toBe(`${root}/chapters/intro.tex`);
    expect(store.getState().fileContent).toBe("Intro");
  });

  it("when that save fails, the user decides: stay with the edits, or discard them", async () => {
    const bridge = projectBridge({ write_file: () => Promise.reject("Failed to write file 'main.tex': Disk full") });
    await openProjectWithEdits("precious");

    boxAnswer = "Cancel";
    await store.getState().loadFile(`${root}/chapters/intro.tex`);
    expect(asked.at(-1)).toEqual(expect.stringContaining("Could not save main.tex: Failed to write file 'main.tex': Disk full"));
    expect([store.getState().currentFile, store.getState().fileContent]).toEqual([mainPath, "precious"]);
    expect(bridge.argsOf("read_file")).toHaveLength(1); // only the opening read main.tex
    expect(store.getState().error).toBe("Failed to write file 'main.tex': Disk full");

    boxAnswer = "Leave without saving";
    await store.getState().loadFile(`${root}/chapters/intro.tex`);
    expect(store.getState().currentFile).toBe(`${root}/chapters/intro.tex`);
  });

  it("one yes is enough to leave a file that could not be saved; edits typed after it are asked about", async () => {
    const introPath = `${root}/chapters/intro.tex`;
    let reading = deferred<FileContent>();
    let answers = 0;
    projectBridge({
      write_file: () => Promise.reject("Failed to write file 'main.tex': Disk full"),
      read_file: (a) => (a.path === mainPath ? { content: "main", path: mainPath } : reading.promise),
      // The box answered with the button that goes on, whatever its label.
      "plugin:dialog|message": (a) => {
        answers++;
        return a.okLabel as string;
      },
    });
    await openProjectWithEdits("precious");

    const leaving = store.getState().loadFile(introPath);
    await settle();
    reading.resolve({ content: "Intro", path: introPath });
    await leaving;
    expect(answers).toBe(1);
    expect([store.getState().currentFile, store.getState().fileContent]).toEqual([introPath, "Intro"]);

    // Typed into the file being left after the yes, while the other one was read: asked again.
    store.setState({ currentFile: mainPath, fileContent: "second", savedContent: "main" });
    reading = deferred<FileContent>();
    const leavingAgain = store.getState().loadFile(introPath);
    await settle();
    expect(answers).toBe(2);
    store.getState().updateContent("second, and typed after the yes");
    reading.resolve({ content: "Intro", path: introPath });
    await leavingAgain;
    expect(answers).toBe(3);
    expect(store.getState().currentFile).toBe(introPath);
  });

  it("closing with a failed save and a declined discard keeps the project open", async () => {
    projectBridge({ write_file: () => Promise.reject("Failed to write file 'main.tex': Disk full") });
    await openProjectWithEdits("precious");
    await store.getState().closeProject();
    expect(store.getState().currentProject?.path).toBe(root);
    expect(store.getState().fileContent).toBe("precious");
  });

  it("a failed read keeps the open file and shows the message", async () => {
    projectBridge();
    await store.getState().loadFile(mainPath);
    await store.getState().loadFile(`${root}/missing.tex`);
    const s = store.getState();
    expect(s.currentFile).toBe(mainPath);
    expect(s.error).toBe(`Failed to read file '${root}/missing.tex': No such file or directory (os error 2)`);
    expect(s.isLoading).toBe(false);
  });

  it("creates a file from a name with blanks and back-slashes, and opens text files", async () => {
    const bridge = projectBridge();
    await openProjectWithEdits("before new file");
    await store.getState().createNewFile("  \\chapters\\two.tex ");

    expect(bridge.argsOf("create_file")).toEqual([{ path: `${root}/chapters/two.tex` }]);
    expect(bridge.disk[mainPath]).toBe("before new file");
    expect(store.getState().currentFile).toBe(`${root}/chapters/two.tex`);

    await store.getState().createNewFile("figure.png", `${root}/figures`);
    expect(bridge.argsOf("create_file")[1]).toEqual({ path: `${root}/figures/figure.png` });
    expect(store.getState().currentFile).toBe(`${root}/chapters/two.tex`);

    const calls = bridge.calls.length;
    await store.getState().createNewFile(" / ");
    expect(bridge.calls.length).toBe(calls);
  });

  it("prefixes failures of create, import and delete", async () => {
    projectBridge({
      create_file: () => Promise.reject("'/p/a.tex' already exists"),
      import_files: () => Promise.reject("'x' is not a file"),
      delete_file: () => Promise.reject("'/p/b' does not exist"),
    });
    await store.getState().loadProject(root);
    await store.getState().createNewFile("a.tex");
    expect(store.getState().error).toBe("Could not create 'a.tex': '/p/a.tex' already exists");
    await store.getState().importFilesInto(["/tmp/x"]);
    expect(store.getState().error).toBe("Could not import: 'x' is not a file");
    await store.getState().deletePath("/p/b");
    expect(store.getState().error).toBe("Could not delete: '/p/b' does not exist");
    expect(store.getState().currentFile).toBe(mainPath);
  });

  it("tells the dialog that asked why a name makes no file, and that it is made before it is opened", async () => {
    const heard: string[] = [];
    const bridge = projectBridge({
      create_file: (a) => {
        if (a.path === mainPath) throw "'main.tex' already exists; choose another name";
        return { success: true, path: a.path };
      },
      list_directory: () => {
        heard.push("listed");
        return { files: [entry("main.tex")], path: root };
      },
    });
    await store.getState().loadProject(root);
    heard.length = 0;
    const asker = {
      refused: (why: string) => heard.push(`refused: ${why}`) > 0,
      made: () => heard.push("made"),
    };
    expect(await store.getState().createNewFile("main.tex", undefined, asker)).toBeNull();
    expect(await store.getState().createNewFile("../x.tex", undefined, asker)).toBeNull();
    expect(await store.getState().createNewFile("notes.pdf", undefined, asker)).toBe(`${root}/notes.pdf`);
    expect(heard).toEqual([
      "refused: 'main.tex' already exists; choose another name",
      "refused: '../x.tex' is outside the open project",
      "made",
      "listed",
    ]);
    expect(store.getState().error).toBeNull();
    expect(bridge.argsOf("create_file")).toEqual([{ path: mainPath }, { path: `${root}/notes.pdf` }]);

    // A dialog that went while the name was tried leaves the refusal to the error bar.
    const gone = { refused: () => false, made: () => {} };
    expect(await store.getState().createNewFile("main.tex", undefined, gone)).toBeNull();
    expect(store.getState().error).toBe("Could not create 'main.tex': 'main.tex' already exists; choose another name");
  });

  it("imports into the project folder unless a folder is given", async () => {
    const bridge = projectBridge({ import_files: () => [] });
    await store.getState().loadProject(root);
    await store.getState().importFilesInto([]);
    await store.getState().importFilesInto(["/tmp/a.png", "/tmp/b.png"]);
    await store.getState().importFilesInto(["/tmp/c.png"], `${root}/figures`);
    expect(bridge.argsOf("import_files")).toEqual([
      { sources: ["/tmp/a.png", "/tmp/b.png"], destDir: root },
      { sources: ["/tmp/c.png"], destDir: `${root}/figures` },
    ]);
  });

  // After a deletion: the open file, and whether the last build and its PDF are still shown.
  it.each([
    ["the open main file", mainPath, mainPath, null, false],
    ["a folder holding the open chapter: the main file opens", `${root}/chap/one.tex`, `${root}/chap`, mainPath, true],
    ["the open chapter itself: the main file opens", `${root}/one.tex`, `${root}/one.tex`, mainPath, true],
    ["a folder whose name starts the open file's", `${root}/chapter1.tex`, `${root}/chap`, `${root}/chapter1.tex`, true],
    ["a folder differing only in case (Linux)", `${root}/Chap/one.tex`, `${root}/chap`, `${root}/Chap/one.tex`, true],
  ])("deleting %s (open: %s, deleted: %s) leaves %s open, build kept: %s", async (_, open, deleted, left, kept) => {
    const bridge = projectBridge({
      delete_file: () => null,
      file_exists: (a) => a.path === mainPath || a.path === `${root}/main.pdf`,
    });
    await store.getState().loadProject(root);
    store.setState({ currentFile: open, savedContent: "saved", fileContent: "edited", compileResult: result() });
    expect(store.getState().pdfPath).toBe(`${root}/main.pdf`);
    await store.getState().deletePath(deleted);
    const s = store.getState();
    expect(s.currentFile).toBe(left);
    expect([s.compileResult !== null, s.pdfPath]).toEqual([kept, kept ? `${root}/main.pdf` : null]);
    // The edits of a deleted file are never written back.
    expect(bridge.argsOf("write_file").filter((a) => a.path === deleted)).toEqual([]);
  });

  it("a chapter built on its own goes with its build; the main file's PDF is shown", async () => {
    projectBridge({ delete_file: () => null, file_exists: (a) => a.path === mainPath || a.path === `${root}/main.pdf` });
    await store.getState().loadProject(root);
    const chapter = `${root}/chap/one.tex`;
    store.setState({ currentFile: chapter, compiledFile: chapter, compileResult: result(), pdfPath: `${root}/chap/one.pdf` });
    await store.getState().deletePath(`${root}/chap`);
    const s = store.getState();
    expect([s.currentFile, s.compileResult, s.compiledFile, s.pdfPath]).toEqual([mainPath, null, null, `${root}/main.pdf`]);
  });

  it("a main file missing from the disk is not opened", async () => {
    projectBridge({ delete_file: () => null, file_exists: () => false });
    await store.getState().loadProject(root);
    store.setState({ currentFile: `${root}/one.tex` });
    await store.getState().deletePath(`${root}/one.tex`);
    expect([store.getState().currentFile, store.getState().error]).toEqual([null, null]);
  });
});

// An action that may leave the open file holds input given after what started it from its very
// start, through what it awaits before it opens anything, until what it opens shows: keys typed at
// once after Create or a deletion reach the file that opens, not the dialog or the file that goes.
describe("input given while an action leaves the open file", () => {
  const chapter = `${root}/one.tex`;
  type Disk = Record<string, string>;
  it.each([
    {
      what: "a new file, made and opened",
      command: "create_file",
      answer: (a: Record<string, unknown>, disk: Disk) => {
        disk[a.path as string] = "";
        return { success: true, path: a.path };
      },
      act: () => store.getState().createNewFile("fresh.tex"),
      opens: `${root}/fresh.tex`,
    },
    {
      what: "the open file, deleted: the main file opens",
      command: "delete_file",
      answer: () => null,
      act: () => store.getState().deletePath(chapter),
      opens: mainPath,
    },
    {
      what: "another file, opened",
      command: "read_file",
      answer: (a: Record<string, unknown>, disk: Disk) => ({ content: disk[a.path as string], path: a.path }),
      act: () => store.getState().loadFile(mainPath),
      opens: mainPath,
    },
  ])("$what: input waits until it shows", async ({ command, answer, act, opens }) => {
    // Once the chapter shows, `command` waits for the test's word.
    let gate: Promise<void> | null = null;
    let disk: Disk = {};
    const bridge = projectBridge({
      [command]: async (a) => {
        if (gate !== null) await gate;
        return answer(a, disk);
      },
      file_exists: (a) => a.path === mainPath,
    });
    disk = bridge.disk;
    await store.getState().loadProject(root);
    disk[chapter] = "chapter";
    store.setState({ currentFile: chapter, savedContent: "chapter", fileContent: "chapter" });
    const word = deferred<void>();
    gate = word.promise;
    const acting = act();
    const taken = window.__VELLORA_INPUT__!.taken({ kind: "key" });
    expect(taken).not.toBeNull();
    let answered = false;
    void taken?.then(() => (answered = true));
    await settle();
    expect([answered, store.getState().currentFile]).toEqual([false, chapter]);
    word.resolve();
    await acting;
    await vi.waitFor(() => expect(answered).toBe(true));
    expect(store.getState().currentFile).toBe(opens);
  });
});

describe("compiling", () => {
  it("compiles the open file on this device with the exact options", async () => {
    const bridge = projectBridge({ compile_document: () => result() });
    await store.getState().loadProject(root);
    store.setState({ selectedEngine: "lualatex" });
    await store.getState().compile();

    expect(bridge.argsOf("compile_document")).toEqual([
      { sourcePath: mainPath, options: { engine: "lualatex", synctex: true, interactionMode: "nonstop" } },
    ]);
    const s = store.getState();
    expect([s.compileResult?.success, s.pdfPath, s.pdfRevision, s.isCompiling]).toEqual([true, `${root}/main.pdf`, 2, false]);
  });

  it.each([
    ["a chapter compiles the project's main file", "Chapter text \\cite{x}", "main.tex", mainPath],
    ["a class line in a comment does not make a document", "% \\documentclass{article}\nText", "main.tex", mainPath],
    ["a class shown after \\begin{document} does not either", "\\begin{document}\n\\documentclass{book}", "main.tex", mainPath],
    ["a whole document of its own compiles itself", "\\documentclass[../main.tex]{subfiles}\n\\begin{document}", "main.tex", null],
    ["a class line without \\begin{document} is a document", "%!TEX program = xelatex\n\\documentclass{article}\n\\input{body}", "main.tex", null],
    ["without a main file the chapter compiles itself", "Chapter text", null, null],
  ])("%s", async (_, text, mainFile, expected) => {
    const chapter = `${root}/chapters/intro.tex`;
    const bridge = projectBridge({
      open_project: () => project({ mainFile }),
      compile_document: (a) => result({ outputPdf: (a.sourcePath as string).replace(/tex$/, "pdf") }),
    });
    bridge.disk[chapter] = text;
    await store.getState().loadProject(root);
    await store.getState().loadFile(chapter);
    await store.getState().compile();

    const source = expected ?? chapter;
    expect(bridge.argsOf("compile_document").map((a) => a.sourcePath)).toEqual([source]);
    const s = store.getState();
    expect([s.currentFile, s.compiledFile, s.pdfPath]).toEqual([chapter, source, source.replace(/tex$/, "pdf")]);
  });

  it("a problem the log gave no file for opens the file that was compiled", async () => {
    const bridge = projectBridge({
      compile_document: () => result({ diagnostics: [{ severity: "warning", file: null, line: 2, message: "x", context: null }] }),
    });
    await store.getState().loadProject(root);
    await store.getState().loadFile(`${root}/chapters/intro.tex`);
    await store.getState().compile();
    expect(bridge.argsOf("compile_document")[0].sourcePath).toBe(mainPath);
    await store.getState().openDiagnostic({ file: null, line: 2 });
    expect(store.getState().currentFile).toBe(mainPath);
    expect(store.getState().reveal).toEqual({ path: mainPath, line: 2, nonce: 1 });
  });

  it.each([
    ["a failed run", result({ success: false, outputPdf: null, errors: [{ file: null, line: 3, message: "x" }] })],
    ["a success without a new PDF", result({ outputPdf: null })],
    ["a success with an empty PDF path", result({ outputPdf: "" })],
  ])("%s keeps the previous PDF in view", async (_, answer: CompileResult) => {
    projectBridge({ compile_document: () => answer });
    await store.getState().loadProject(root);
    await store.getState().compile();
    const s = store.getState();
    expect([s.compileResult, s.pdfPath, s.pdfRevision]).toEqual([answer, `${root}/main.pdf`, 1]);
  });

  it("shows a refusal unchanged and clears the running state", async () => {
    projectBridge({ compile_document: () => Promise.reject("A compilation is already running") });
    await store.getState().loadProject(root);
    store.setState({ error: "an earlier save failure" });
    await store.getState().compile();
    expect([store.getState().error, store.getState().isCompiling, store.getState().compileResult]).toEqual([
      "A compilation is already running", false, null,
    ]);
  });

  it("refuses without an open file", async () => {
    const bridge = scriptBridge({});
    await store.getState().compile();
    expect(store.getState().error).toBe("No file to compile");
    expect(bridge.calls).toEqual([]);
  });

  it("shows running while compiling; stop asks the native side to cancel", async () => {
    const run = deferred<CompileResult>();
    const bridge = projectBridge({ compile_document: () => run.promise, cancel_compile: () => true });
    await store.getState().loadProject(root);
    const compiling = store.getState().compile();
    expect([store.getState().isCompiling, store.getState().compileResult]).toEqual([true, null]);
    await store.getState().cancelCompile();
    expect(bridge.argsOf("cancel_compile")).toEqual([{}]);
    run.resolve(result({ success: false, outputPdf: null, cancelled: true }));
    await compiling;
    expect(store.getState().compileResult?.cancelled).toBe(true);
    expect(store.getState().isCompiling).toBe(false);
  });

  it("a compilation that ends after its project was replaced leaves the new project alone", async () => {
    const run = deferred<CompileResult>();
    projectBridge({ compile_document: () => run.promise, file_exists: () => false });
    await store.getState().loadProject(root);
    const compiling = store.getState().compile();
    await store.getState().loadProject("/home/ana/Other");
    expect(store.getState().isCompiling).toBe(true);

    run.resolve(result({ outputPdf: `${root}/main.pdf` }));
    await compiling;
    const s = store.getState();
    expect([s.currentProject?.path, s.compileResult, s.pdfPath, s.pdfRevision, s.isCompiling]).toEqual([
      "/home/ana/Other", null, null, 0, false,
    ]);
  });

  it("a failure that ends after the project was closed does not reach the error bar", async () => {
    const run = deferred<CompileResult>();
    projectBridge({ compile_document: () => run.promise });
    await store.getState().loadProject(root);
    const compiling = store.getState().compile();
    await store.getState().closeProject();
    run.reject("Failed to execute xelatex: No such file or directory (os error 2)");
    await compiling;
    expect([store.getState().error, store.getState().isCompiling]).toEqual([null, false]);
  });
});

describe("the Explorer after a build", () => {
  // Each build ends with the project's files as they are then: the outputs it wrote, and without
  // the auxiliary files it took away (an engine change starts without the other engine's).
  it.each([
    ["done", () => result()],
    ["failed", () => result({ success: false, outputPdf: null, errors: [{ file: null, line: 3, message: "x" }] })],
    ["cancelled", () => result({ success: false, outputPdf: null, cancelled: true })],
    ["timed out", () => result({ success: false, outputPdf: null, timedOut: true })],
    ["refused", () => Promise.reject("A compilation is already running")],
  ])("a build that ended %s lists the files again", async (_, answer) => {
    let onDisk = [entry("main.aux"), entry("main.out"), entry("main.tex")];
    const bridge = projectBridge({
      list_directory: () => ({ files: onDisk, path: root }),
      compile_document: () => {
        onDisk = [entry("main.log"), entry("main.tex")];
        return answer();
      },
    });
    await store.getState().loadProject(root);
    const version = store.getState().filesVersion;
    await store.getState().compile();
    expect(bridge.names().slice(-2)).toEqual(["compile_document", "list_directory"]);
    expect(store.getState().files.map((f) => f.name)).toEqual(["main.log", "main.tex"]);
    expect(store.getState().filesVersion).toBe(version + 1);
  });

  it("a delete refused because the entry is gone lists the files again", async () => {
    let onDisk = [entry("main.out"), entry("main.tex")];
    projectBridge({
      list_directory: () => ({ files: onDisk, path: root }),
      delete_file: () => {
        onDisk = [entry("main.tex")];
        return Promise.reject("'main.out' does not exist");
      },
    });
    await store.getState().loadProject(root);
    await store.getState().deletePath(`${root}/main.out`);
    expect(store.getState().error).toBe("Could not delete: 'main.out' does not exist");
    expect(store.getState().files.map((f) => f.name)).toEqual(["main.tex"]);
  });
});

describe("the error bar says what is true now", () => {
  const earlier = "Could not delete: 'main.out' does not exist";
  const answers: Record<string, Handler> = {
    import_files: () => [],
    delete_file: () => null,
    remove_recent_project: () => null,
    save_settings: () => null,
    cancel_compile: () => true,
  };

  // Each action the person asks for that then succeeds takes the earlier failure's message away.
  it.each<[string, () => Promise<unknown> | void]>([
    ["a save", () => store.getState().saveFile(mainPath, "text")],
    ["a new file", () => store.getState().createNewFile("notes.tex")],
    ["an import", () => store.getState().importFilesInto(["/tmp/figure.png"])],
    ["a delete", () => store.getState().deletePath(`${root}/chapters/intro.tex`)],
    ["a problem opened", () => store.getState().openDiagnostic({ file: mainPath, line: 1 })],
    ["the open file read again", () => store.getState().reloadOpenFile()],
    ["a recent project removed", () => store.getState().removeRecentProject("other")],
    ["an engine chosen", () => store.getState().setEngine("lualatex")],
    ["a build stopped", () => store.getState().cancelCompile()],
  ])("%s", async (_, act) => {
    projectBridge(answers);
    await store.getState().loadProject(root);
    store.setState({ error: earlier });
    await act();
    await settle();
    expect(store.getState().error).toBeNull();
  });

  it("work the person did not ask for, and an action that fails, leave it; one that came meanwhile stays", async () => {
    const deletion = deferred<null>();
    projectBridge({ ...answers, delete_file: () => deletion.promise, save_settings: () => Promise.reject("database is locked") });
    await store.getState().loadProject(root);
    store.setState({ error: earlier });
    await store.getState().refreshFiles();
    await store.getState().loadRecentProjects();
    await store.getState().showExistingPdf(mainPath);
    expect(store.getState().error).toBe(earlier);

    store.getState().setEngine("lualatex");
    await settle();
    expect(store.getState().error).toBe("Could not save engine choice: database is locked");

    const deleting = store.getState().deletePath(`${root}/chapters/intro.tex`);
    store.setState({ error: "Show in PDF: No SyncTeX data for this PDF. Compile the document first." });
    deletion.resolve(null);
    await deleting;
    expect(store.getState().error).toBe("Show in PDF: No SyncTeX data for this PDF. Compile the document first.");
  });
});

describe("late answers", () => {
  it("a file read that ends after its project was closed does not open the file", async () => {
    const read = deferred<FileContent>();
    projectBridge();
    await store.getState().loadProject(root);
    scriptBridge({ read_file: () => read.promise, list_recent_projects: () => [] });
    const loading = store.getState().loadFile(`${root}/chapters/intro.tex`);
    await settle();
    await store.getState().closeProject();
    read.resolve({ content: "Intro", path: `${root}/chapters/intro.tex` });
    await loading;
    expect([store.getState().currentFile, store.getState().fileContent]).toEqual([null, ""]);
  });

  it("a listing or PDF check that ends after the project changed is dropped", async () => {
    const listing = deferred<unknown>();
    const exists = deferred<boolean>();
    projectBridge();
    await store.getState().loadProject(root);
    scriptBridge({ list_directory: () => listing.promise, file_exists: () => exists.promise, list_recent_projects: () => [] });
    const refreshing = store.getState().refreshFiles();
    const checking = store.getState().showExistingPdf(mainPath);
    await settle();
    await store.getState().closeProject();
    listing.resolve({ files: [entry("stale.tex")], path: root });
    exists.resolve(true);
    await Promise.all([refreshing, checking]);
    const s = store.getState();
    expect([s.files, s.pdfPath]).toEqual([[], null]);
  });
});

describe("diagnostics, navigation and settings", () => {
  it("opens the diagnostic's file and asks the editor for the line, with a growing nonce", async () => {
    projectBridge();
    await store.getState().loadProject(root);
    const diagnostic = { severity: "error" as const, file: `${root}/chapters/intro.tex`, line: 3, message: "x", context: null };
    await store.getState().openDiagnostic(diagnostic);
    expect(store.getState().currentFile).toBe(`${root}/chapters/intro.tex`);
    expect(store.getState().reveal).toEqual({ path: `${root}/chapters/intro.tex`, line: 3, nonce: 1 });

    await store.getState().openDiagnostic({ file: `${root}/chapters/./intro.tex`, line: 3 });
    expect(store.getState().reveal?.nonce).toBe(2);
    await store.getState().openDiagnostic({ file: null, line: 9 });
    expect(store.getState().reveal).toEqual({ path: `${root}/chapters/intro.tex`, line: 9, nonce: 3 });
    store.getState().clearReveal();
    expect(store.getState().reveal).toBeNull();
  });

  it("a diagnostic whose file cannot be read leaves the reveal request alone", async () => {
    projectBridge();
    await store.getState().loadProject(root);
    await store.getState().openDiagnostic({ file: `${root}/gone.tex`, line: 4 });
    expect(store.getState().reveal).toBeNull();
    expect(store.getState().error).toMatch(/^Failed to read file/);
    await store.getState().openDiagnostic({ file: `${root}/chapters/intro.tex`, line: null });
    expect([store.getState().currentFile, store.getState().reveal]).toEqual([`${root}/chapters/intro.tex`, null]);
  });

  it("highlight requests carry a growing nonce", () => {
    const box = { page: 1, h: 10, v: 20, width: 100, height: 12 };
    store.getState().highlightInPdf([box]);
    store.getState().highlightInPdf([box]);
    expect(store.getState().pdfHighlight).toEqual({ boxes: [box], nonce: 2 });
  });

  it("an engine choice is kept even when saving it fails", async () => {
    const bridge = scriptBridge({
      get_settings: () => ({ ...store.getState().settings, defaultEngine: "pdflatex", fontSize: 16 }),
      save_settings: () => Promise.reject("Failed to save settings: database is locked"),
    });
    await store.getState().loadSettings();
    expect(store.getState().selectedEngine).toBe("pdflatex");
    store.getState().setEngine("lualatex");
    expect(store.getState().selectedEngine).toBe("lualatex");
    await settle();
    expect(bridge.argsOf("save_settings")[0]).toEqual({ settings: expect.objectContaining({ defaultEngine: "lualatex", fontSize: 16 }) });
    expect(store.getState().settings.defaultEngine).toBe("pdflatex");
    expect(store.getState().error).toBe("Could not save engine choice: Failed to save settings: database is locked");
  });

  it("loads engines, recent projects and templates; removes a recent project", async () => {
    const engines = [{ name: "XeLaTeX", executable: "xelatex", available: true, version: "XeTeX" }];
    const bridge = scriptBridge({
      detect_latex_installation: () => ({ engines, miktexPath: null, synctexAvailable: true }),
      list_recent_projects: () => [project(), project({ id: "other" })],
      remove_recent_project: () => null,
      list_templates: () => Promise.reject("templates folder unreadable"),
    });
    await store.getState().loadEngines();
    await store.getState().loadRecentProjects();
    await store.getState().removeRecentProject("other");
    await store.getState().loadTemplates();
    const s = store.getState();
    expect(s.engines).toEqual(engines);
    expect(s.recentProjects.map((p) => p.id)).toEqual([project().id]);
    expect(bridge.argsOf("remove_recent_project")).toEqual([{ id: "other" }]);
    expect(s.error).toBe("Could not load templates: templates folder unreadable");
  });

  it("the New project dialog flag carries the template", () => {
    store.getState().openNewProjectDialog("beamer");
    expect(store.getState().newProjectDialog).toEqual({ open: true, templateId: "beamer" });
    store.getState().closeNewProjectDialog();
    expect(store.getState().newProjectDialog).toEqual({ open: false });
  });
});
