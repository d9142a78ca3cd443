import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { DirectoryEntry, FileContent } from "../../lib/types";
import { useAppStore } from "../../store";
import { deferred, scriptBridge, settle, type Handler } from "../../test/bridge";
import { entry, project, result, root } from "../../test/fixtures";
import { Explorer } from "./Explorer";
import { newFilePrompt, newFilePromptIn } from "./NewFileDialog";

const store = useAppStore;
const chapters = `${root}/chapters`;

/**
 * A bridge over a small project kept in memory: folders map to their entries, creations and
 * deletions change them, so listings after a change show it.
 */
function diskBridge(extra: Record<string, Handler> = {}) {
  const folders: Record<string, DirectoryEntry[]> = {
    [root]: [entry("chapters", true), entry("figures", true), entry("main.tex"), entry("refs.bib")],
    [chapters]: [entry("intro.tex", false, chapters), entry("notes", true, chapters)],
    [`${chapters}/notes`]: [],
    [`${root}/figures`]: [entry("plot.png", false, `${root}/figures`)],
  };
  const parentOf = (path: string) => path.slice(0, path.lastIndexOf("/"));
  const bridge = scriptBridge({
    list_directory: (a) => {
      const files = folders[a.path as string];
      if (!files) throw `'${a.path}' is not a directory`;
      return { files: [...files], path: a.path };
    },
    read_file: (a) => ({ content: `% ${a.path}`, path: a.path as string }) satisfies FileContent,
    create_file: (a) => {
      const path = a.path as string;
      let folder = parentOf(path);
      if (folders[folder]?.some((e) => e.path === path)) throw `'${path}' already exists`;
      folders[folder] ??= [];
      folders[folder].push(entry(path.slice(folder.length + 1), false, folder));
      // Missing parents appear in their own parents.
      while (folder !== root && !folders[parentOf(folder)].some((e) => e.path === folder)) {
        const parent = parentOf(folder);
        folders[parent].unshift(entry(folder.slice(parent.length + 1), true, parent));
        folder = parent;
      }
      return { success: true, path };
    },
    delete_file: (a) => {
      const path = a.path as string;
      const folder = parentOf(path);
      folders[folder] = folders[folder].filter((e) => e.path !== path);
      delete folders[path];
      return null;
    },
    list_recent_projects: () => [],
    ...extra,
  });
  return { ...bridge, folders };
}

/** Renders the Explorer inside an open project whose root is already listed. */
async function renderProject(extra: Record<string, Handler> = {}) {
  const bridge = diskBridge(extra);
  store.setState({ currentProject: project(), files: bridge.folders[root], filesVersion: 1 });
  render(<Explorer />);
  await act(settle);
  return bridge;
}

// Text queries: role queries compute every accessible name and are slow on a whole tree.
const row = (name: string) => screen.getByText(name, { selector: "button > span" }).closest("button") as HTMLElement;
const noRow = (name: string) => screen.queryByText(name, { selector: "button > span" }) === null;
const click = async (element: HTMLElement) => {
  fireEvent.click(element);
  await act(settle);
};
const expanded = (name: string) => row(name).getAttribute("aria-expanded");

beforeEach(() => {
  store.setState(store.getInitialState(), true);
});

afterEach(() => {
  cleanup();
  delete window.__VELLORA_IPC__;
});

describe("file tree", () => {
  it("lists a folder on its first expand only, and indents its children one level deeper", async () => {
    const bridge = await renderProject();
    expect(bridge.names()).toEqual(["list_recent_projects"]);
    expect(row("chapters").style.paddingLeft).toBe("8px");
    expect(expanded("chapters")).toBe("false");

    await click(row("chapters"));
    expect(bridge.argsOf("list_directory")).toEqual([{ path: chapters }]);
    expect(expanded("chapters")).toBe("true");
    expect(row("intro.tex").style.paddingLeft).toBe("20px");

    await click(row("chapters"));
    expect(noRow("intro.tex")).toBe(true);
    await click(row("chapters"));
    expect(row("intro.tex")).toBeTruthy();
    expect(bridge.argsOf("list_directory")).toHaveLength(1);

    // An empty folder opens with nothing under it, and asks again next time.
    await click(row("notes"));
    expect(expanded("notes")).toBe("true");
    await click(row("notes"));
    await click(row("notes"));
    expect(bridge.argsOf("list_directory").filter((a) => a.path === `${chapters}/notes`)).toHaveLength(2);
  });

  it("a folder that cannot be listed says so and stays collapsed", async () => {
    await renderProject({
      list_directory: () => Promise.reject(`Failed to read directory '${chapters}': Permission denied (os error 13)`),
    });
    await click(row("chapters"));
    expect(expanded("chapters")).toBe("false");
    expect(store.getState().error).toBe(
      `Could not open folder 'chapters': Failed to read directory '${chapters}': Permission denied (os error 13)`,
    );
  });

  it("a folder opened after one that could not be takes its message away; a listing again leaves a message", async () => {
    let refuse = true;
    const bridge = await renderProject({
      list_directory: (a) =>
        refuse && a.path === chapters
          ? Promise.reject(`Failed to read directory '${chapters}': Permission denied (os error 13)`)
          : { files: bridge.folders[a.path as string] ?? [], path: a.path },
    });
    await click(row("chapters"));
    expect(store.getState().error).toMatch(/^Could not open folder 'chapters'/);
    await click(row("figures"));
    expect(store.getState().error).toBeNull();

    refuse = false;
    store.setState({ error: "Could not delete: 'main.out' does not exist" });
    await act(async () => {
      await store.getState().refreshFiles();
      await settle();
    });
    expect(store.getState().error).toBe("Could not delete: 'main.out' does not exist");
  });

  it("after a change of the project's files, open folders list again; a closed one lists afresh when opened", async () => {
    const bridge = await renderProject();
    await click(row("chapters"));
    await click(row("figures"));
    await click(row("figures"));

    bridge.folders[chapters].push(entry("outro.tex", false, chapters));
    bridge.folders[`${root}/figures`].push(entry("map.svg", false, `${root}/figures`));
    await act(() => store.getState().refreshFiles());
    await act(settle);
    expect(row("outro.tex")).toBeTruthy();
    expect(bridge.argsOf("list_directory").map((a) => a.path)).toEqual([chapters, `${root}/figures`, root, chapters]);

    await click(row("figures"));
    expect(row("map.svg")).toBeTruthy();
  });

  it("an open folder whose listing fails on a refresh collapses without a message", async () => {
    const bridge = await renderProject();
    await click(row("chapters"));
    delete bridge.folders[chapters];
    await act(() => store.getState().refreshFiles());
    await act(settle);
    expect(expanded("chapters")).toBe("false");
    expect(noRow("intro.tex")).toBe(true);
    expect(store.getState().error).toBeNull();
  });

  it("drops a listing that answers after the tree was left, and starts collapsed on return", async () => {
    const late = deferred<unknown>();
    await renderProject({ list_directory: () => late.promise });
    await click(row("chapters"));
    await click(screen.getByRole("tab", { name: "Recent" }));
    await act(async () => {
      late.reject("Failed to read directory: gone");
      await settle();
    });
    expect(store.getState().error).toBeNull();
    await click(screen.getByRole("tab", { name: "Files" }));
    expect(expanded("chapters")).toBe("false");
  });

  it("opening a project again builds the tree anew with every folder collapsed", async () => {
    const bridge = await renderProject();
    await click(row("chapters"));
    expect(expanded("chapters")).toBe("true");
    act(() => store.setState({ currentProject: project(), files: [...bridge.folders[root]] }));
    expect(expanded("chapters")).toBe("false");
  });

  it("highlights the open file only when its path is spelled exactly as the row's", async () => {
    await renderProject();
    act(() => store.setState({ currentFile: `${root}/main.tex` }));
    expect(row("main.tex").getAttribute("aria-current")).toBe("true");
    expect(row("refs.bib").getAttribute("aria-current")).toBeNull();
    act(() => store.setState({ currentFile: `${root}/./main.tex` }));
    expect(row("main.tex").getAttribute("aria-current")).toBeNull();
  });

  it("opens a file on a click; a click on a row action does not reach the row", async () => {
    const bridge = await renderProject({ "plugin:dialog|message": () => "Cancel" });
    await click(row("main.tex"));
    expect(store.getState().currentFile).toBe(`${root}/main.tex`);
    await click(screen.getByRole("button", { name: "Delete chapters" }));
    expect(expanded("chapters")).toBe("false");
    expect(bridge.names()).not.toContain("delete_file");
  });

  it("shows a project with no entries as empty", async () => {
    diskBridge();
    store.setState({ currentProject: project(), files: [] });
    render(<Explorer />);
    expect(screen.getByText("Empty project")).toBeTruthy();
  });
});

describe("new file", () => {
  /** Presses `button`, checks the program's own dialog asks `prompt`, and answers it (null: cancels). */
  async function answerNewFile(button: HTMLElement, answer: string | null, prompt = newFilePrompt) {
    await click(button);
    const dialog = screen.getByRole("dialog", { name: "New file" });
    const field = within(dialog).getByLabelText(prompt) as HTMLInputElement;
    expect(field.value).toBe("untitled.tex");
    if (answer === null) {
      await click(within(dialog).getByRole("button", { name: "Cancel" }));
    } else {
      fireEvent.change(field, { target: { value: answer } });
      fireEvent.submit(field.form!);
      await act(settle);
    }
    expect(screen.queryByRole("dialog")).toBeNull();
  }

  it.each([
    // The tree opens the folder to show the new file in it.
    ["a path with back-slashes: created with '/' and opened", "chapters\\intro2.tex", `${chapters}/intro2.tex`, true, [root, chapters]],
    ["a picture: created, not opened", "notes.pdf", `${root}/notes.pdf`, false, [root]],
  ])("%s", async (_, answer, created, opened, listed) => {
    const bridge = await renderProject();
    await answerNewFile(screen.getByRole("button", { name: "New file" }), answer);
    expect(newFilePrompt).toBe("New file name (e.g. chapter1.tex or chapters/intro.tex):");
    expect(bridge.argsOf("create_file")).toEqual([{ path: created }]);
    expect(bridge.argsOf("list_directory")).toEqual(listed.map((path) => ({ path })));
    expect(store.getState().currentFile).toBe(opened ? created : null);
  });

  it("cancelling creates nothing, and a blank name cannot be sent", async () => {
    const bridge = await renderProject();
    await answerNewFile(screen.getByRole("button", { name: "New file" }), null);
    await click(screen.getByRole("button", { name: "New file" }));
    const dialog = screen.getByRole("dialog", { name: "New file" });
    fireEvent.change(within(dialog).getByLabelText(newFilePrompt), { target: { value: "   " } });
    expect((within(dialog).getByRole("button", { name: "Create" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(within(dialog).getByLabelText(newFilePrompt).closest("form")!);
    await act(settle);
    expect(bridge.names()).toEqual(["list_recent_projects"]);
  });

  it("creates inside the folder of the row", async () => {
    const bridge = await renderProject();
    await click(row("chapters"));
    await answerNewFile(screen.getByRole("button", { name: "New file in chapters" }), "appendix.tex", newFilePromptIn("chapters"));
    expect(bridge.argsOf("create_file")).toEqual([{ path: `${chapters}/appendix.tex` }]);
    expect(row("appendix.tex").style.paddingLeft).toBe("20px");
  });

  it("keeps a name the native side refuses in the dialog, says why there, and takes another", async () => {
    const bridge = await renderProject();
    await click(screen.getByRole("button", { name: "New file" }));
    const dialog = screen.getByRole("dialog", { name: "New file" });
    const field = within(dialog).getByLabelText(newFilePrompt) as HTMLInputElement;
    const create = within(dialog).getByRole("button", { name: "Create" }) as HTMLButtonElement;
    const refusal = () => within(dialog).queryByTestId("new-file-refusal")?.textContent ?? null;
    fireEvent.change(field, { target: { value: "main.tex" } });
    fireEvent.submit(field.form!);
    await act(settle);

    expect(screen.getByRole("dialog", { name: "New file" })).toBe(dialog);
    expect([field.value, refusal(), within(dialog).queryByTestId("new-file-target"), create.disabled]).toEqual([
      "main.tex",
      `'${root}/main.tex' already exists`,
      null,
      true,
    ]);
    expect(store.getState().error).toBeNull();
    expect(bridge.argsOf("list_directory")).toEqual([]);

    // Another name is read afresh, and made.
    fireEvent.change(field, { target: { value: "preface.tex" } });
    expect([refusal(), create.disabled]).toEqual([null, false]);
    fireEvent.submit(field.form!);
    for (let step = 0; step < 3; step++) await act(settle);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(bridge.argsOf("create_file")).toEqual([{ path: `${root}/main.tex` }, { path: `${root}/preface.tex` }]);
    expect(store.getState().currentFile).toBe(`${root}/preface.tex`);
    expect(store.getState().error).toBeNull();
  });

  it("leaves a refusal to the error bar when the dialog was closed while the name was tried", async () => {
    const answer = deferred<unknown>();
    await renderProject({ create_file: () => answer.promise });
    await click(screen.getByRole("button", { name: "New file" }));
    const dialog = screen.getByRole("dialog", { name: "New file" });
    const field = within(dialog).getByLabelText(newFilePrompt) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "main.tex" } });
    fireEvent.submit(field.form!);
    await act(settle);
    expect((within(dialog).getByRole("button", { name: "Create" }) as HTMLButtonElement).disabled).toBe(true);
    await click(within(dialog).getByRole("button", { name: "Cancel" }));
    answer.reject("'main.tex' already exists; choose another name");
    await act(settle);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(store.getState().error).toBe("Could not create 'main.tex': 'main.tex' already exists; choose another name");
  });

  it("from a folder's row names paths inside that folder, says where the file goes, and opens the tree down to it", async () => {
    const bridge = await renderProject();
    await click(screen.getByRole("button", { name: "New file in chapters" }));
    const dialog = screen.getByRole("dialog", { name: "New file" });
    const field = within(dialog).getByLabelText(newFilePromptIn("chapters")) as HTMLInputElement;
    expect(newFilePromptIn("chapters")).toBe("New file name in chapters (e.g. intro.tex or sections/intro.tex):");
    const where = () => within(dialog).getByTestId("new-file-target").textContent;
    expect(where()).toBe("Will be created as chapters/untitled.tex");
    // Typed as the root's example reads, the folder's name comes twice: the dialog says so.
    fireEvent.change(field, { target: { value: "chapters/annexe.tex" } });
    expect(where()).toBe("Will be created as chapters/chapters/annexe.tex");
    fireEvent.change(field, { target: { value: " sections\\annexe.tex" } });
    expect(where()).toBe("Will be created as chapters/sections/annexe.tex");
    // A name that makes no file says why, and cannot be sent.
    const refusal = () => within(dialog).queryByTestId("new-file-refusal")?.textContent ?? null;
    const create = within(dialog).getByRole("button", { name: "Create" }) as HTMLButtonElement;
    for (const [name, why] of [
      ["/", "'chapters/' names no file: a file name cannot end with '/'"],
      ["sub/", "'chapters/sub/' names no file: a file name cannot end with '/'"],
      ["..", "'chapters/..' names a folder, not a file"],
      ["../../escape.tex", "'../escape.tex' is outside the open project"],
    ]) {
      fireEvent.change(field, { target: { value: name } });
      expect([refusal(), within(dialog).queryByTestId("new-file-target"), create.disabled]).toEqual([why, null, true]);
      fireEvent.submit(field.form!);
      await act(settle);
    }
    expect(bridge.argsOf("create_file")).toEqual([]);
    fireEvent.change(field, { target: { value: "../escape.tex" } });
    expect([where(), refusal()]).toEqual(["Will be created as escape.tex", null]);
    fireEvent.change(field, { target: { value: "sections/annexe.tex" } });
    fireEvent.submit(field.form!);
    for (let step = 0; step < 5; step++) await act(settle);

    const created = `${chapters}/sections/annexe.tex`;
    expect(bridge.argsOf("create_file")).toEqual([{ path: created }]);
    expect(store.getState().currentFile).toBe(created);
    expect([expanded("chapters"), expanded("sections")]).toEqual(["true", "true"]);
    expect(row("annexe.tex").getAttribute("aria-current")).toBe("true");
    expect(row("annexe.tex").style.paddingLeft).toBe("32px");
  });

  it("is not offered without a project, nor is importing", () => {
    scriptBridge({ list_recent_projects: () => [] });
    render(<Explorer />);
    expect(screen.getByRole("button", { name: "New file" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Import files" })).toHaveProperty("disabled", true);
  });
});

describe("import", () => {
  it("asks for several files with the import filters and copies them into the chosen folder", async () => {
    const answers: unknown[] = [["/tmp/a.png", "/tmp/b.bib"], "/tmp/c.tex", null];
    const bridge = await renderProject({
      "plugin:dialog|open": () => answers.shift(),
      import_files: () => [],
    });
    await click(screen.getByRole("button", { name: "Import files" }));
    await click(row("chapters"));
    await click(screen.getByRole("button", { name: "Import files into chapters" }));
    await click(screen.getByRole("button", { name: "Import files" }));

    expect(bridge.argsOf("plugin:dialog|open")[0]).toEqual({
      options: {
        multiple: true,
        directory: false,
        title: "Import files into the project",
        filters: [
          {
            name: "LaTeX, images & data",
            extensions: ["tex", "bib", "sty", "cls", "png", "jpg", "jpeg", "pdf", "eps", "svg", "gif", "csv", "txt"],
          },
          { name: "All files", extensions: ["*"] },
        ],
      },
    });
    expect(bridge.argsOf("import_files")).toEqual([
      { sources: ["/tmp/a.png", "/tmp/b.bib"], destDir: root },
      { sources: ["/tmp/c.tex"], destDir: chapters },
    ]);
  });

  it("reports a dialog failure, and shows the files a failed import copied before it stopped", async () => {
    const bridge = await renderProject({
      "plugin:dialog|open": () => Promise.reject("the dialog is not available"),
      import_files: () => {
        bridge.folders[root].push(entry("ok.png"));
        throw "'folder' is not a file";
      },
    });
    await click(screen.getByRole("button", { name: "Import files" }));
    expect(store.getState().error).toBe("Could not import: the dialog is not available");

    await act(() => store.getState().importFilesInto(["/tmp/ok.png", "/tmp/folder"]));
    expect(store.getState().error).toBe("Could not import: 'folder' is not a file");
    expect(row("ok.png")).toBeTruthy();
  });
});

describe("delete", () => {
  it("asks with the exact question and buttons; anything but Delete deletes nothing", async () => {
    const answers = ["Cancel", "Dismissed", "Delete"];
    const bridge = await renderProject({ "plugin:dialog|message": () => answers.shift() });
    for (let i = 0; i < 2; i++) await click(screen.getByRole("button", { name: "Delete refs.bib" }));
    expect(bridge.argsOf("plugin:dialog|message")[0]).toEqual({
      message: 'Move "refs.bib" to the Trash?',
      title: "Delete",
      kind: "warning",
      okLabel: "Delete",
      cancelLabel: "Cancel",
      defaultLabel: "Cancel",
    });
    expect(bridge.names()).not.toContain("delete_file");

    await click(screen.getByRole("button", { name: "Delete refs.bib" }));
    expect(bridge.argsOf("delete_file")).toEqual([{ path: `${root}/refs.bib` }]);
    expect(noRow("refs.bib")).toBe(true);
  });

  it("deleting the folder that holds the open file opens the main file, the result and the preview kept", async () => {
    const bridge = await renderProject({
      "plugin:dialog|message": () => "Delete",
      file_exists: (a) => Object.values(bridge.folders).some((files) => files.some((e) => e.path === a.path)),
    });
    const built = result();
    store.setState({
      currentFile: `${chapters}/intro.tex`,
      fileContent: "x",
      savedContent: "x",
      compileResult: built,
      pdfPath: `${root}/main.pdf`,
    });
    await click(screen.getByRole("button", { name: "Delete chapters" }));
    expect(bridge.argsOf("plugin:dialog|message")[0].message).toBe(
      'Move the folder "chapters" and everything in it to the Trash?',
    );
    const s = store.getState();
    expect([s.currentFile, s.fileContent, s.compileResult, s.pdfPath]).toEqual([
      `${root}/main.tex`,
      `% ${root}/main.tex`,
      built,
      `${root}/main.pdf`,
    ]);
  });

  it("deleting another entry leaves the open file; failures carry their prefix", async () => {
    const messages = [() => "Delete", () => Promise.reject("no message box")];
    await renderProject({ "plugin:dialog|message": () => messages.shift()?.() });
    store.setState({ currentFile: `${root}/main.tex`, pdfPath: `${root}/main.pdf` });
    await click(screen.getByRole("button", { name: "Delete figures" }));
    expect([store.getState().currentFile, store.getState().pdfPath]).toEqual([`${root}/main.tex`, `${root}/main.pdf`]);
    await click(screen.getByRole("button", { name: "Delete refs.bib" }));
    expect(store.getState().error).toBe("Could not delete: no message box");
  });
});

describe("header and tabs", () => {
  it("without a project offers to open a folder, which becomes the project", async () => {
    const answers = [() => null, () => "/home/ana/Paper", () => Promise.reject("no dialog")];
    const bridge = scriptBridge({
      "plugin:dialog|open": () => answers.shift()?.(),
      open_project: (a) => project({ path: a.path as string, name: "Paper", mainFile: null }),
      list_directory: (a) => ({ files: [], path: a.path }),
      list_recent_projects: () => [],
    });
    render(<Explorer />);
    expect(screen.getByText("Open a folder to get started")).toBeTruthy();
    await click(screen.getByRole("button", { name: "Open Folder" }));
    expect(bridge.names()).not.toContain("open_project");
    await click(screen.getByRole("button", { name: "Open folder" }));
    expect(bridge.argsOf("plugin:dialog|open")[0]).toEqual({
      options: { directory: true, multiple: false, title: "Open Project Folder" },
    });
    expect(bridge.argsOf("open_project")).toEqual([{ path: "/home/ana/Paper" }]);
    expect(screen.getByText("Empty project")).toBeTruthy();

    await click(screen.getByRole("button", { name: "Open folder" }));
    expect(store.getState().error).toBe("Could not open folder: no dialog");
  });

  it("New project opens the dialog without a template", async () => {
    await renderProject();
    await click(screen.getByRole("button", { name: "New project" }));
    expect(store.getState().newProjectDialog).toEqual({ open: true, templateId: undefined });
  });

  it("the Recent tab lists the projects, name over path, and opens one on a click", async () => {
    const recent = [project({ id: "1", name: "Thesis" }), project({ id: "2", name: "مقالة", path: "/home/ana/Maqala" })];
    const bridge = scriptBridge({
      list_recent_projects: () => recent,
      open_project: (a) => project({ path: a.path as string, mainFile: null }),
      list_directory: (a) => ({ files: [], path: a.path }),
    });
    render(<Explorer />);
    await act(settle);
    expect(bridge.names()).toEqual(["list_recent_projects"]);
    await click(screen.getByRole("tab", { name: "Recent" }));
    expect(screen.getByRole("tab", { name: "Recent" }).getAttribute("aria-selected")).toBe("true");
    const items = within(screen.getByRole("list", { name: "Recent projects" })).getAllByRole("button");
    expect(items.map((b) => b.textContent)).toEqual(["Thesis/home/ana/Thesis", "مقالة/home/ana/Maqala"]);
    await click(items[1]);
    expect(bridge.argsOf("open_project")).toEqual([{ path: "/home/ana/Maqala" }]);

    act(() => store.setState({ recentProjects: [] }));
    expect(screen.getByText("No recent projects")).toBeTruthy();
  });
});
