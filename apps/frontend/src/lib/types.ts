// Records exchanged with the native side, with their JSON key names.

export type Language = "ar" | "fr" | "en";

export interface Project {
  id: string;
  name: string;
  path: string;
  mainFile: string | null;
  createdAt: string;
  updatedAt: string;
  lastOpenedAt: string | null;
}

export interface FileContent {
  content: string;
  path: string;
}

export interface WriteResult {
  success: boolean;
  path: string;
}

export interface DirectoryEntry {
  name: string;
  path: string;
  isDir: boolean;
  isFile: boolean;
  extension: string | null;
}

export interface DirectoryListing {
  files: DirectoryEntry[];
  path: string;
}

export interface Settings {
  defaultEngine: string;
  fontSize: number;
  theme: string;
  autoCompile: boolean;
  autoSave: boolean;
  showLineNumbers: boolean;
  wordWrap: boolean;
  tabSize: number;
}

export interface EngineInfo {
  name: string;
  executable: string;
  available: boolean;
  version: string | null;
}

export interface LatexInstallation {
  engines: EngineInfo[];
  miktexPath: string | null;
  synctexAvailable: boolean;
}

export interface CompileOptions {
  engine: string;
  outputDirectory?: string;
  synctex: boolean;
  interactionMode: string;
  timeoutSecs?: number | null;
}

export interface CompileError {
  file: string | null;
  line: number | null;
  message: string;
}

export type Severity = "error" | "warning" | "info";

/** Where a problem's file lies when it is not in the project: a package or class of the TeX
 * installation, or another place. The editor does not open such a file. */
export type OutsidePlace = "texInstallation" | "elsewhere";

export interface Diagnostic {
  severity: Severity;
  file: string | null;
  line: number | null;
  message: string;
  context: string | null;
  /** Present only for a file outside the project. */
  outsideProject?: OutsidePlace | null;
}

export interface CompileResult {
  success: boolean;
  outputPdf: string | null;
  log: string;
  errors: CompileError[];
  warnings: string[];
  diagnostics: Diagnostic[];
  cancelled: boolean;
  timedOut: boolean;
  durationMs: number;
}

export interface ForwardBox {
  page: number;
  h: number;
  v: number;
  width: number;
  height: number;
}

export interface SourcePosition {
  file: string;
  line: number;
  column: number | null;
}

/** The answer of a SyncTeX search that did not wait for a large file's first reading: the file is
 * being read, and a search that waits gets the answer. */
export interface SyncTexReading {
  reading: true;
}

export interface TemplateVariant {
  language: Language | null;
  requiredLanguages: Language[];
}

export interface Template {
  id: string;
  name: string;
  description: string;
  category: string;
  builtin: boolean;
  variants: TemplateVariant[];
  configurableLanguages: boolean;
  files: string[];
  path: string | null;
}

export interface CreateProjectOptions {
  name: string;
  path: string;
  template?: string;
  language?: Language;
  otherLanguages?: Language[];
}

export interface ServerAuth {
  url: string;
  token: string;
}

export interface CloudLink {
  id: string;
  updatedAt: number;
  syncedAt: number;
}

export interface LinkStatus {
  linked: boolean;
  link: CloudLink | null;
  localChanges: boolean;
}

/** One project of the server's list, with the server's own key names. */
export interface CloudProjectSummary {
  id: string;
  name: string;
  updated_at: number;
  file_count: number;
  size: number;
  [key: string]: unknown;
}

export interface PushOutcome {
  status: "ok" | "conflict";
  meta: Record<string, unknown> | null;
  current: Record<string, unknown> | null;
}

export interface PullSummary {
  file_count: number;
  updated_at: number;
  /** A file changed here since the last sync ("a/b.tex"): the pull wrote nothing. */
  changed?: string;
}

export interface ServerHealth {
  version: string;
  engines: string[];
  [key: string]: unknown;
}

export interface FapiRequest {
  method: string;
  url: string;
  headers: [string, string][];
  /** Left out when the request has no body. */
  body?: string;
}

export interface FapiResponse {
  status: number;
  headers: [string, string][];
  body: string;
}

/** Where the native side keeps the provider's client token: the desktop's secret store, or,
 * when none is running, this run's memory only. */
export type TokenStorage = "secret-store" | "memory";

export interface StoredClientToken {
  token: string | null;
  storage: TokenStorage;
}

export type ExportKind = { kind: "zip" } | { kind: "pdf"; path: string };
