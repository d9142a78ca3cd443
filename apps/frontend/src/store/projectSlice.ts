// The open project and its files: opening, creating and closing projects, the top folder's
// entries, the file in the editor with its text and its last saved text, and the file commands
// (create, import, delete). Whatever replaces the open file saves its unsaved edits first; when
// that save fails, the user decides whether the edits may go. Each change to the project's files
// leaves a synced project with changes waiting (changesHere.ts); a save of a linked project arms
// the automatic upload, and leaving the project sends a pending one at once, without waiting for
// it (syncSlice.ts, uploads.ts).
//
// Every save of the open file, asked for or automatic, names the text last read from or written to
// it, and the native side writes only while the file still holds that text. When another program
// has changed the file since, nothing is written: `changedOnDisk` names the file, and the person
// chooses between writing this text over it and reloading it (DiskChangeBanner).
//
// Leaving the open file (another file, another project, Home) takes the input in its order
// (lib/inputOrder.ts): keys typed before the click or key that asked for it reach the file first,
// and keys typed while it goes on reach what shows next.
import * as commands from "../lib/commands";
import { leavingInOrder } from "../lib/inputOrder";
import { startPdfWorker, stopIdlePdfWorker } from "../lib/pdfWorker";
import { confirmDiscard } from "../lib/shell";
import type { CreateProjectOptions, DirectoryEntry, Project } from "../lib/types";
import { baseName, errorText } from "../lib/utils";
import { changesHere, withChangesWaiting } from "./changesHere";
import { projectOnScreen, projectOpenings } from "./epoch";
import { attemptInto } from "./errorBar";
import { sameText, textOf, type FileContent } from "./fileText";
import { guessEngine } from "./guessEngine";
import { isSameOrInside, mainFilePath, newFilePlace, newFileRelativePath } from "./paths";
import type { Slice } from "./slice";
import { armAutoSync, idleSync, sendPendingUpload } from "./syncSlice";
import { releaseUploads, resumeLeftUpload } from "./uploads";

export interface ProjectFields {
  /** The open project; null shows Home. */
  currentProject: Project | null;
  /** Entries of the project's top folder. */
  files: DirectoryEntry[];
  /** Raised after each listing: folders of the tree and the completion's file cache read again. */
  filesVersion: number;
  /** The file in the editor, as it was given to `loadFile`. */
  currentFile: string | null;
  /** The text in the editor (see fileText.ts). */
  fileContent: FileContent;
  /** The text last read from or written to `currentFile`. */
  savedContent: FileContent;
  /** A project or file is being opened. */
  isLoading: boolean;
  /** The open file, when a save found that another program changed it on disk since it was read;
   * nothing was written. */
  changedOnDisk: string | null;
}

export interface ProjectActions {
  loadProject(path: string): Promise<void>;
  createProject(options: CreateProjectOptions): Promise<boolean>;
  closeProject(): Promise<void>;
  loadFile(path: string): Promise<void>;
  /** True when the text was written. */
  saveFile(path: string, text: FileContent): Promise<boolean>;
  refreshFiles(): Promise<void>;
  /** Makes the file `name` (a path that may name new folders) in `folder`, the project's root when
   * not given, and opens it when it is text; answers its path, or null when none was made. Why a
   * name makes no file goes to `asker` when one is given, else to the error bar. */
  createNewFile(name: string, folder?: string, asker?: NewFileAsker): Promise<string | null>;
  importFilesInto(sources: string[], folder?: string): Promise<void>;
  deletePath(path: string): Promise<void>;
  updateContent(text: FileContent): void;
  /** Writes the editor's text over a file changed on disk; true when it was written. */
  overwriteOpenFile(): Promise<boolean>;
  /** Reads the open file again as it is on disk; the editor's edits are dropped. */
  reloadOpenFile(): Promise<void>;
}

/** The dialog that asked for a new file's name: it hears why the name makes no file (the page's
 * own reading of it or the native side's refusal, such as a name that exists), and stays to take
 * another; it is told when the file is made, before the file is listed and opened. */
export interface NewFileAsker {
  /** False when the dialog has gone meanwhile: the error bar says it instead. */
  refused(why: string): boolean;
  made(): void;
}

/** No file in the editor, and so no result or PDF of it. */
export const emptyFileView = {
  currentFile: null,
  fileContent: "",
  savedContent: "",
  compileResult: null,
  compiledFile: null,
  pdfPath: null,
  changedOnDisk: null,
} as const;

const textExtensions = /\.(tex|bib|sty|cls|txt|md)$/i;

/** The button of the question before unsaved edits are left behind. */
export const leaveLabel = "Leave without saving";

/** What the person is told when a save finds the file changed by another program. */
export const changedOnDiskText = (path: string) => `'${baseName(path)}' was changed on disk since you opened it.`;

/** Why the save of `path` just failed, in words for the person. */
export function saveRefusal(state: Pick<ProjectFields, "changedOnDisk"> & { error: string | null }, path: string) {
  return state.changedOnDisk === path ? changedOnDiskText(path) : (state.error ?? "");
}

export function isUnsaved(state: Pick<ProjectFields, "currentFile" | "fileContent" | "savedContent">) {
  return state.currentFile !== null && !sameText(state.fileContent, state.savedContent);
}

export const createProjectSlice: Slice<ProjectFields & ProjectActions> = (set, get) => {
  const attempt = attemptInto(set);

  /** After a change to the project's files: the server lacks it until an upload carries it. */
  const changedHere = () => set({ sync: withChangesWaiting(get().sync) });

  // Writes of the open file, one after the other: each names the text the one before it wrote.
  let writes: Promise<unknown> = Promise.resolve();

  /** Writes the open file; false when it was not written (the error bar or, for a file changed
   * on disk, `changedOnDisk` says why). With `overwrite`, whatever the file holds now. */
  function writeOpenFile(path: string, text: FileContent, { overwrite = false } = {}): Promise<boolean> {
    const shown = projectOnScreen.take();
    const succeeded = get().clearOnSuccess();
    const readBefore = get().currentFile === path ? get().savedContent : undefined;
    const write = async () => {
      const state = get();
      const lastRead = state.currentFile === path ? state.savedContent : readBefore;
      const expected = overwrite || lastRead === undefined ? undefined : textOf(lastRead);
      changesHere.note();
      try {
        await commands.writeFile(path, textOf(text), expected);
      } catch (failure) {
        if (!shown()) return false;
        if (errorText(failure) === commands.changedOnDiskMessage(path) && get().currentFile === path) {
          set({ changedOnDisk: path });
        } else {
          set({ error: errorText(failure) });
        }
        return false;
      }
      // Edits typed while the write ran still count as unsaved.
      if (shown() && get().currentFile === path) set({ savedContent: text, changedOnDisk: null });
      if (shown()) {
        succeeded();
        changedHere();
        armAutoSync(get());
      }
      return true;
    };
    const written = writes.then(write, write);
    writes = written;
    return written;
  }

  /** Before the open file is replaced: saves it when it has unsaved edits. When the save fails
   * the person decides whether the edits may go: null means stay where we are, else `letGo` is
   * the text they agreed to leave unsaved (null when nothing was left). Passing that text back
   * does not ask again about the same edits, only about edits typed since. */
  async function saveBeforeLeaving(agreed: FileContent | null = null): Promise<{ letGo: FileContent | null } | null> {
    const state = get();
    if (!isUnsaved(state) || state.currentFile === null) return { letGo: null };
    if (agreed !== null && sameText(state.fileContent, agreed)) return { letGo: agreed };
    const path = state.currentFile;
    if (await writeOpenFile(path, state.fileContent)) return { letGo: null };
    const reason = saveRefusal(get(), path);
    const go = await confirmDiscard(
      `Could not save ${baseName(path)}: ${reason}\n\nDiscard the unsaved changes and go on?`,
      leaveLabel,
    );
    return go ? { letGo: get().fileContent } : null;
  }

  /** The steps shared by opening and creating a project, once the native side has it. */
  async function showProject(project: Project) {
    const shown = projectOnScreen.advance();
    set({ currentProject: project, ...emptyFileView, sync: idleSync() });
    await get().refreshFiles();
    const mainPath = mainFilePath(project);
    if (mainPath === null || !shown()) return;
    await get().loadFile(mainPath);
    if (!shown()) return;
    const engine = guessEngine(textOf(get().fileContent));
    if (engine) set({ selectedEngine: engine });
    await get().showExistingPdf(mainPath);
  }

  /** Opens or creates a project; true once it is on screen. An opened project (not a new one)
   * then compares itself with its cloud copy, without being waited for. */
  function enterProject(obtain: () => Promise<Project>, options: { compareWithCloud?: boolean } = {}): Promise<boolean> {
    return leavingInOrder(() => enterProjectNow(obtain, options));
  }

  async function enterProjectNow(obtain: () => Promise<Project>, { compareWithCloud = false }): Promise<boolean> {
    const latest = projectOpenings.advance();
    set({ isLoading: true, error: null });
    let entered = false;
    await attempt(
      async () => {
        if (!(await saveBeforeLeaving())) return;
        sendPendingUpload(get());
        // The native side uploads the project it has open: every upload leaves before it changes.
        await releaseUploads();
        const project = await obtain();
        if (latest()) {
          await showProject(project);
          await get().loadRecentProjects();
          if (compareWithCloud && latest())
            void get()
              .refreshSync()
              .then(() => resumeLeftUpload(get(), project.path));
        }
        entered = true;
      },
      { current: latest },
    );
    set({ isLoading: false });
    return entered;
  }

  return {
    currentProject: null,
    files: [],
    filesVersion: 0,
    currentFile: null,
    fileContent: "",
    savedContent: "",
    isLoading: false,
    changedOnDisk: null,

    async loadProject(path) {
      // A project opened usually has its PDF. pdf.js's worker starts now, while the page's thread
      // is free to take in its module, rather than once the project view is being put on screen;
      // a project that turns out to have no PDF lets it go.
      startPdfWorker();
      await enterProject(() => commands.openProject(path), { compareWithCloud: true });
      if (get().pdfPath === null) stopIdlePdfWorker();
    },

    async createProject(options) {
      return enterProject(() => commands.createProject(options));
    },

    closeProject() {
      return leavingInOrder(async () => {
        const latest = projectOpenings.advance();
        if (!(await saveBeforeLeaving()) || !latest()) return;
        // Its upload goes on in the background: Home never waits for a server.
        sendPendingUpload(get());
        projectOnScreen.advance();
        set({ currentProject: null, files: [], ...emptyFileView, error: null, sync: idleSync() });
        await get().loadRecentProjects();
      });
    },

    loadFile(path) {
      return leavingInOrder(async () => {
        const shown = projectOnScreen.take();
        set({ isLoading: true, error: null });
        await attempt(
          async () => {
            const left = await saveBeforeLeaving();
            if (!left) return;
            const { content } = await commands.readFile(path);
            if (!shown()) return;
            // Typed into the old file while the new one was being read: save that too (what the
            // person already agreed to leave is not asked about twice).
            if (!(await saveBeforeLeaving(left.letGo)) || !shown()) return;
            set({ currentFile: path, fileContent: content, savedContent: content, changedOnDisk: null });
          },
          { current: shown },
        );
        set({ isLoading: false });
      });
    },

    async saveFile(path, text) {
      return writeOpenFile(path, text);
    },

    async refreshFiles() {
      const project = get().currentProject;
      if (!project) return;
      const shown = projectOnScreen.take();
      await attempt(
        async () => {
          const listing = await commands.listDirectory(project.path);
          if (shown()) set({ files: listing.files, filesVersion: get().filesVersion + 1 });
        },
        { current: shown },
      );
    },

    createNewFile(name, folder, asker) {
      // Input given after Create waits until the new file shows (or the dialog says why not).
      return leavingInOrder(async () => {
        const project = get().currentProject;
        if (!project) return null;
        const place = newFilePlace(project.path, folder, name);
        if (place === null) return null;
        const relative = newFileRelativePath(name);
        const refuse = (why: string) => {
          if (!asker?.refused(why)) set({ error: `Could not create '${relative}': ${why}` });
        };
        if ("refusal" in place) {
          refuse(place.refusal);
          return null;
        }
        const { path } = place;
        const shown = projectOnScreen.take();
        const succeeded = get().clearOnSuccess();
        changesHere.note();
        try {
          await commands.createFile(path);
        } catch (failure) {
          if (shown()) refuse(errorText(failure));
          return null;
        }
        if (!shown()) return null;
        succeeded();
        changedHere();
        asker?.made();
        await get().refreshFiles();
        if (textExtensions.test(relative) && shown()) await get().loadFile(path);
        return path;
      });
    },

    async importFilesInto(sources, folder) {
      const project = get().currentProject;
      if (!project || sources.length === 0) return;
      const shown = projectOnScreen.take();
      const succeeded = get().clearOnSuccess();
      changesHere.note();
      const imported = await attempt(() => commands.importFiles(sources, folder ?? project.path), {
        prefix: "Could not import: ",
        current: shown,
      });
      if (imported && shown()) succeeded();
      // After a failure too: the files copied before it stay, and the tree shows them.
      if (!shown()) return;
      changedHere();
      await get().refreshFiles();
    },

    deletePath(path) {
      // Deleting the open file opens the main file: input given meanwhile waits for it.
      return leavingInOrder(async () => {
        const shown = projectOnScreen.take();
        const succeeded = get().clearOnSuccess();
        changesHere.note();
        const deleted = await attempt(() => commands.deleteFile(path), { prefix: "Could not delete: ", current: shown });
        if (!shown()) return;
        // The tree shows what is on disk, also when the entry was already gone from it.
        if (!deleted) return get().refreshFiles();
        succeeded();
        changedHere();
        const current = get().currentFile;
        if (current === null || !isSameOrInside(current, path)) return get().refreshFiles();
        // The open file is gone: the editor lets it go (its edits with it, never written back) and
        // shows the main file, whose last build and PDF stay, unless they went with it.
        const { currentProject, compiledFile, pdfPath } = get();
        const main = currentProject ? mainFilePath(currentProject) : null;
        const mainGone = main === null || isSameOrInside(main, path);
        const buildGone = [compiledFile, pdfPath].some((file) => file !== null && isSameOrInside(file, path));
        if (mainGone || buildGone) set({ ...emptyFileView });
        else set({ currentFile: null, fileContent: "", savedContent: "", changedOnDisk: null });
        await get().refreshFiles();
        if (main === null || mainGone || !shown()) return;
        if (!(await commands.fileExists(main).catch(() => false)) || !shown()) return;
        await get().loadFile(main);
        if (shown() && get().pdfPath === null) await get().showExistingPdf(main);
      });
    },

    updateContent(text) {
      set({ fileContent: text });
    },

    async overwriteOpenFile() {
      const { currentFile, fileContent } = get();
      return currentFile !== null && writeOpenFile(currentFile, fileContent, { overwrite: true });
    },

    async reloadOpenFile() {
      const path = get().currentFile;
      if (path === null) return;
      const shown = projectOnScreen.take();
      const succeeded = get().clearOnSuccess();
      await attempt(
        async () => {
          const { content } = await commands.readFile(path);
          if (shown() && get().currentFile === path) {
            set({ fileContent: content, savedContent: content, changedOnDisk: null });
            succeeded();
          }
        },
        { current: shown },
      );
    },
  };
};
