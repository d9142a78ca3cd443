// The one store of the interface: the open project and file, the compilation, the engines and
// settings, the lists Home shows, the error bar and the sync state. Components read slices of it;
// its actions call the native commands.
import { create } from "zustand";
import * as commands from "../lib/commands";
import { compileRoute, loadCloudSettings, requireServerAuth, saveCloudSettings, type CloudSettings } from "../lib/cloud";
import { confirmPage } from "../lib/shell";
import type {
  CloudProjectSummary,
  CompileResult,
  CreateProjectOptions,
  Diagnostic,
  DirectoryEntry,
  EngineInfo,
  ForwardBox,
  Project,
  Settings,
  Template,
} from "../lib/types";
import { baseName, errorText } from "../lib/utils";
import { guessEngine } from "./guessEngine";
import { isSameOrInside, pdfPathFor, samePath } from "./paths";

export { guessEngine } from "./guessEngine";
export { pdfPathFor, samePath } from "./paths";

export type SyncStatus = "idle" | "syncing" | "synced" | "conflict" | "error";

export interface SyncState {
  status: SyncStatus;
  linked: boolean;
  remote?: CloudProjectSummary | Record<string, unknown>;
  behind?: true;
  message?: string;
}

export interface RevealRequest {
  path: string;
  line: number;
  nonce: number;
}

export interface PdfHighlight {
  boxes: ForwardBox[];
  nonce: number;
}

export interface NewProjectDialogState {
  open: boolean;
  templateId?: string;
}

/** What `openDiagnostic` needs: a diagnostic, or a source position dressed as one. */
export type DiagnosticTarget = Pick<Diagnostic, "file" | "line"> & Partial<Diagnostic>;

export interface AppFields {
  currentProject: Project | null;
  files: DirectoryEntry[];
  filesVersion: number;
  currentFile: string | null;
  fileContent: string;
  savedContent: string;
  engines: EngineInfo[];
  selectedEngine: string;
  compileResult: CompileResult | null;
  pdfPath: string | null;
  pdfRevision: number;
  isCompiling: boolean;
  reveal: RevealRequest | null;
  pdfHighlight: PdfHighlight | null;
  settings: Settings;
  recentProjects: Project[];
  isLoading: boolean;
  error: string | null;
  newProjectDialog: NewProjectDialogState;
  templates: Template[];
  cloudSettings: CloudSettings;
  sync: SyncState;
  cloudProjects: CloudProjectSummary[];
  cloudLoading: boolean;
  cloudError: string | null;
}

export interface AppActions {
  loadProject(path: string): Promise<void>;
  createProject(options: CreateProjectOptions): Promise<boolean>;
  closeProject(): Promise<void>;
  removeRecentProject(id: string): Promise<void>;
  openNewProjectDialog(templateId?: string): void;
  closeNewProjectDialog(): void;
  loadFile(path: string): Promise<void>;
  saveFile(path: string, text: string): Promise<void>;
  refreshFiles(): Promise<void>;
  createNewFile(name: string, folder?: string): Promise<void>;
  importFilesInto(sources: string[], folder?: string): Promise<void>;
  deletePath(path: string): Promise<void>;
  compile(): Promise<void>;
  updateContent(text: string): void;
  showExistingPdf(source: string): Promise<void>;
  cancelCompile(): Promise<void>;
  openDiagnostic(target: DiagnosticTarget): Promise<void>;
  clearReveal(): void;
  highlightInPdf(boxes: ForwardBox[]): void;
  setEngine(engine: string): void;
  loadSettings(): Promise<void>;
  loadEngines(): Promise<void>;
  loadRecentProjects(): Promise<void>;
  loadTemplates(): Promise<void>;
  setError(error: string | null): void;
  setCloudSettings(settings: CloudSettings): void;
}

export type AppState = AppFields & AppActions;

export const defaultSettings: Settings = {
  defaultEngine: "xelatex",
  fontSize: 14,
  theme: "light",
  autoCompile: false,
  autoSave: true,
  showLineNumbers: true,
  wordWrap: true,
  tabSize: 4,
};

const emptyFileView = {
  currentFile: null,
  fileContent: "",
  savedContent: "",
  compileResult: null,
  pdfPath: null,
} satisfies Partial<AppFields>;

const idleSync = (): SyncState => ({ status: "idle", linked: false });

const textExtensions = /\.(tex|bib|sty|cls|txt|md)$/i;

export function isUnsaved(state: Pick<AppFields, "currentFile" | "fileContent" | "savedContent">) {
  return state.currentFile !== null && state.fileContent !== state.savedContent;
}

// Answers that arrive after their project was closed or replaced must not touch the project
// now on screen. `shownProject` changes whenever another project (or none) is shown; actions
// inside a project remember it when they start and drop what they learn if it changed.
// `openingTicket` orders the openings and closings themselves: the one started last wins.
let shownProject = 0;
let openingTicket = 0;

// The pending automatic upload after a save (armed once accounts exist).
let autoSyncTimer: ReturnType<typeof setTimeout> | undefined;

function clearAutoSyncTimer() {
  if (autoSyncTimer !== undefined) clearTimeout(autoSyncTimer);
  autoSyncTimer = undefined;
}

export const useAppStore = create<AppState>()((set, get) => {
  /** Writes the open file; false when the write failed (the error bar says why). */
  async function writeOpenFile(path: string, text: string): Promise<boolean> {
    const shown = shownProject;
    try {
      await commands.writeFile(path, text);
      // Edits typed while the write ran still count as unsaved.
      if (shown === shownProject && get().currentFile === path) set({ savedContent: text });
      return true;
    } catch (failure) {
      if (shown === shownProject) set({ error: errorText(failure) });
      return false;
    }
  }

  /** Before the open file is replaced: saves it when it has unsaved edits. When the save fails
   * the user decides whether the edits may go; false means stay where we are. */
  async function saveBeforeLeaving(): Promise<boolean> {
    const state = get();
    if (!isUnsaved(state) || state.currentFile === null) return true;
    const path = state.currentFile;
    if (await writeOpenFile(path, state.fileContent)) return true;
    const reason = get().error ?? "";
    return confirmPage(
      `Could not save ${baseName(path)}: ${reason}\n\nDiscard the unsaved changes and go on?`,
    );
  }

  /** The steps shared by opening and creating a project, once the native side has it. */
  async function showProject(project: Project) {
    shownProject += 1;
    set({ currentProject: project, ...emptyFileView, sync: idleSync() });
    const shown = shownProject;
    await get().refreshFiles();
    if (!project.mainFile || shown !== shownProject) return;
    const mainPath = `${project.path}/${project.mainFile}`;
    await get().loadFile(mainPath);
    if (shown !== shownProject) return;
    const engine = guessEngine(get().fileContent);
    if (engine) set({ selectedEngine: engine });
    await get().showExistingPdf(mainPath);
  }

  /** Opens or creates a project; true once it is on screen. */
  async function enterProject(obtain: () => Promise<Project>): Promise<boolean> {
    const ticket = ++openingTicket;
    set({ isLoading: true, error: null });
    try {
      if (!(await saveBeforeLeaving())) return false;
      const project = await obtain();
      if (ticket !== openingTicket) return true;
      await showProject(project);
      await get().loadRecentProjects();
      return true;
    } catch (failure) {
      if (ticket === openingTicket) set({ error: errorText(failure) });
      return false;
    } finally {
      set({ isLoading: false });
    }
  }

  return {
    currentProject: null,
    files: [],
    filesVersion: 0,
    currentFile: null,
    fileContent: "",
    savedContent: "",
    engines: [],
    selectedEngine: "xelatex",
    compileResult: null,
    pdfPath: null,
    pdfRevision: 0,
    isCompiling: false,
    reveal: null,
    pdfHighlight: null,
    settings: defaultSettings,
    recentProjects: [],
    isLoading: false,
    error: null,
    newProjectDialog: { open: false },
    templates: [],
    cloudSettings: loadCloudSettings(),
    sync: idleSync(),
    cloudProjects: [],
    cloudLoading: false,
    cloudError: null,

    async loadProject(path) {
      await enterProject(() => commands.openProject(path));
    },

    async createProject(options) {
      return enterProject(() => commands.createProject(options));
    },

    async closeProject() {
      const ticket = ++openingTicket;
      if (!(await saveBeforeLeaving()) || ticket !== openingTicket) return;
      clearAutoSyncTimer();
      shownProject += 1;
      set({ currentProject: null, files: [], ...emptyFileView, error: null, sync: idleSync() });
      await get().loadRecentProjects();
    },

    async removeRecentProject(id) {
      try {
        await commands.removeRecentProject(id);
        set({ recentProjects: get().recentProjects.filter((p) => p.id !== id) });
      } catch (failure) {
        set({ error: errorText(failure) });
      }
    },

    openNewProjectDialog(templateId) {
      set({ newProjectDialog: { open: true, templateId } });
    },

    closeNewProjectDialog() {
      set({ newProjectDialog: { open: false } });
    },

    async loadFile(path) {
      const shown = shownProject;
      set({ isLoading: true, error: null });
      try {
        if (!(await saveBeforeLeaving())) return;
        const { content } = await commands.readFile(path);
        if (shown !== shownProject) return;
        // Typed into the old file while the new one was being read: save that too.
        if (!(await saveBeforeLeaving()) || shown !== shownProject) return;
        set({ currentFile: path, fileContent: content, savedContent: content });
      } catch (failure) {
        if (shown === shownProject) set({ error: errorText(failure) });
      } finally {
        set({ isLoading: false });
      }
    },

    async saveFile(path, text) {
      await writeOpenFile(path, text);
    },

    async refreshFiles() {
      const project = get().currentProject;
      if (!project) return;
      const shown = shownProject;
      try {
        const listing = await commands.listDirectory(project.path);
        if (shown !== shownProject) return;
        set({ files: listing.files, filesVersion: get().filesVersion + 1 });
      } catch (failure) {
        if (shown === shownProject) set({ error: errorText(failure) });
      }
    },

    async createNewFile(name, folder) {
      const project = get().currentProject;
      if (!project) return;
      const relative = name.trim().replaceAll("\\", "/").replace(/^\/+/, "");
      if (relative === "") return;
      const path = `${folder ?? project.path}/${relative}`;
      const shown = shownProject;
      try {
        await commands.createFile(path);
      } catch (failure) {
        if (shown === shownProject) set({ error: `Could not create '${relative}': ${errorText(failure)}` });
        return;
      }
      if (shown !== shownProject) return;
      await get().refreshFiles();
      if (textExtensions.test(relative) && shown === shownProject) await get().loadFile(path);
    },

    async importFilesInto(sources, folder) {
      const project = get().currentProject;
      if (!project || sources.length === 0) return;
      const shown = shownProject;
      try {
        await commands.importFiles(sources, folder ?? project.path);
      } catch (failure) {
        if (shown !== shownProject) return;
        set({ error: `Could not import: ${errorText(failure)}` });
        // The files copied before the failure stay: the tree shows them.
        await get().refreshFiles();
        return;
      }
      if (shown !== shownProject) return;
      await get().refreshFiles();
    },

    async deletePath(path) {
      const shown = shownProject;
      try {
        await commands.deleteFile(path);
      } catch (failure) {
        if (shown === shownProject) set({ error: `Could not delete: ${errorText(failure)}` });
        return;
      }
      if (shown !== shownProject) return;
      const current = get().currentFile;
      if (current !== null && isSameOrInside(current, path)) set({ ...emptyFileView });
      await get().refreshFiles();
    },

    async compile() {
      const { currentProject, currentFile, selectedEngine, engines, cloudSettings } = get();
      if (!currentProject || !currentFile) {
        set({ error: "No file to compile" });
        return;
      }
      const shown = shownProject;
      set({ isCompiling: true, compileResult: null, error: null });
      try {
        const route = compileRoute(cloudSettings.compileMode, engines, selectedEngine);
        const result =
          route === "server"
            ? await commands.remoteCompile(await requireServerAuth(), currentFile, selectedEngine)
            : await commands.compileDocument(currentFile, {
                engine: selectedEngine,
                synctex: true,
                interactionMode: "nonstop",
              });
        if (shown !== shownProject) return;
        const announcesPdf = result.success && typeof result.outputPdf === "string" && result.outputPdf !== "";
        set(
          announcesPdf
            ? { compileResult: result, pdfPath: result.outputPdf, pdfRevision: get().pdfRevision + 1 }
            : { compileResult: result },
        );
      } catch (failure) {
        if (shown === shownProject) set({ error: errorText(failure) });
      } finally {
        set({ isCompiling: false });
      }
    },

    updateContent(text) {
      set({ fileContent: text });
    },

    async showExistingPdf(source) {
      const shown = shownProject;
      const pdf = pdfPathFor(source);
      try {
        if (!(await commands.fileExists(pdf)) || shown !== shownProject) return;
        set({ pdfPath: pdf, pdfRevision: get().pdfRevision + 1 });
      } catch {
        // No PDF to show; nothing to report.
      }
    },

    async cancelCompile() {
      try {
        await commands.cancelCompile();
      } catch (failure) {
        set({ error: errorText(failure) });
      }
    },

    async openDiagnostic(target) {
      const targetPath = target.file || get().currentFile;
      if (!targetPath) return;
      const current = get().currentFile;
      if (current === null || !samePath(targetPath, current)) {
        await get().loadFile(targetPath);
        const now = get().currentFile;
        if (now === null || !samePath(now, targetPath)) return;
      }
      if (target.line !== null && target.line !== undefined) {
        const nonce = (get().reveal?.nonce ?? 0) + 1;
        set({ reveal: { path: get().currentFile as string, line: target.line, nonce } });
      }
    },

    clearReveal() {
      set({ reveal: null });
    },

    highlightInPdf(boxes) {
      set({ pdfHighlight: { boxes, nonce: (get().pdfHighlight?.nonce ?? 0) + 1 } });
    },

    setEngine(engine) {
      set({ selectedEngine: engine });
      const next = { ...get().settings, defaultEngine: engine };
      commands.saveSettings(next).then(
        () => set({ settings: next }),
        (failure) => set({ error: `Could not save engine choice: ${errorText(failure)}` }),
      );
    },

    async loadSettings() {
      try {
        const settings = await commands.getSettings();
        set({ settings, selectedEngine: settings.defaultEngine });
      } catch (failure) {
        set({ error: errorText(failure) });
      }
    },

    async loadEngines() {
      try {
        const { engines } = await commands.detectLatexInstallation();
        set({ engines });
      } catch (failure) {
        set({ error: errorText(failure) });
      }
    },

    async loadRecentProjects() {
      try {
        set({ recentProjects: await commands.listRecentProjects() });
      } catch (failure) {
        set({ error: errorText(failure) });
      }
    },

    async loadTemplates() {
      try {
        set({ templates: await commands.listTemplates() });
      } catch (failure) {
        set({ error: `Could not load templates: ${errorText(failure)}` });
      }
    },

    setError(error) {
      set({ error });
    },

    setCloudSettings(settings) {
      saveCloudSettings(settings);
      set({ cloudSettings: settings });
    },
  };
});
