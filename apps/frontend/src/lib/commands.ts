// One typed function per native command the interface calls. Each builds the exact argument
// object, issues one call and hands back the promise unchanged, except that the server's records
// are checked for shape first (see below); rejections carry the native message text as it stands.
import { requireServerAuth } from "./cloud";
import { invoke } from "./core";
import { checkCloudList, checkHealth, checkPushOutcome } from "./serverReplies";
import type {
  CompileOptions,
  CompileResult,
  CreateProjectOptions,
  DirectoryListing,
  ExportKind,
  FapiRequest,
  FapiResponse,
  FileContent,
  ForwardBox,
  LatexInstallation,
  LinkStatus,
  Project,
  PullSummary,
  PushOutcome,
  ServerAuth,
  ServerHealth,
  CloudProjectSummary,
  Settings,
  SourcePosition,
  StoredClientToken,
  SyncTexReading,
  Template,
  TokenStorage,
  WriteResult,
} from "./types";

// Files of the open project
export const readFile = (path: string) => invoke<FileContent>("read_file", { path });
/** Writes `content`. With `expected` (the text last read from or written to the file), nothing is
 * written when the file now holds anything else: the answer is then `changedOnDiskMessage(path)`. */
export const writeFile = (path: string, content: string, expected?: string) =>
  invoke<WriteResult>("write_file", expected === undefined ? { path, content } : { path, content, expected });
export const changedOnDiskMessage = (path: string) => `'${path}' was changed on disk since you opened it.`;
export const listDirectory = (path: string) => invoke<DirectoryListing>("list_directory", { path });
export const deleteFile = (path: string) => invoke<null>("delete_file", { path });
export const fileExists = (path: string) => invoke<boolean>("file_exists", { path });
export const createFile = (path: string) => invoke<WriteResult>("create_file", { path });
export const importFiles = (sources: string[], destDir: string) =>
  invoke<string[]>("import_files", { sources, destDir });
export const listProjectFiles = () => invoke<string[]>("list_project_files");

/** The PDF's bytes; the bridge hands binary answers over as an ArrayBuffer. */
export async function readPdf(path: string): Promise<Uint8Array> {
  const bytes = await invoke<ArrayBuffer | ArrayBufferView | number[]>("read_pdf", { path });
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (Array.isArray(bytes)) return Uint8Array.from(bytes);
  return new Uint8Array(bytes);
}

// Projects
export const openProject = (path: string) => invoke<Project>("open_project", { path });
export const createProject = (options: CreateProjectOptions) =>
  invoke<Project>("create_project", { options });
export const listRecentProjects = () => invoke<Project[]>("list_recent_projects");
export const removeRecentProject = (id: string) => invoke<null>("remove_recent_project", { id });
export const defaultProjectsDir = () => invoke<string>("default_projects_dir");

// Templates
export const listTemplates = () => invoke<Template[]>("list_templates");
export const openTemplatesDir = () => invoke<null>("open_templates_dir");
/** The display name is never given, so only `source` is sent. */
export const addUserTemplate = (source: string) => invoke<Template>("add_user_template", { source });
export const deleteUserTemplate = (id: string) => invoke<null>("delete_user_template", { id });

// Settings
export const getSettings = () => invoke<Settings>("get_settings");
export const saveSettings = (settings: Settings) => invoke<null>("save_settings", { settings });

// Compilation and SyncTeX
export const detectLatexInstallation = () => invoke<LatexInstallation>("detect_latex_installation");
export const compileDocument = (sourcePath: string, options: CompileOptions) =>
  invoke<CompileResult>("compile_document", { sourcePath, options });
export const cancelCompile = () => invoke<boolean>("cancel_compile");
export const checkLatexPackages = (names: string[]) =>
  invoke<string[]>("check_latex_packages", { names });
/** The searches answer `{ reading: true }` at once, unless `waitForReading`, when the SyncTeX file is
 * large and its first reading has yet to be made (it may take seconds). */
export const synctexForward = (pdfPath: string, sourcePath: string, line: number, column?: number, waitForReading = true) =>
  invoke<ForwardBox[] | SyncTexReading>("synctex_forward", { pdfPath, sourcePath, line, column, waitForReading });
export const synctexInverse = (pdfPath: string, page: number, x: number, y: number, waitForReading = true) =>
  invoke<SourcePosition | null | SyncTexReading>("synctex_inverse", { pdfPath, page, x, y, waitForReading });
export const isSyncTexReading = (answer: unknown): answer is SyncTexReading =>
  typeof answer === "object" && answer !== null && (answer as { reading?: unknown }).reading === true;

// Export and the identity provider's relay
export const exportProject = (kind: ExportKind, dest: string) =>
  invoke<number>("export_project", { kind, dest });
export const clerkFapi = (request: FapiRequest) => invoke<FapiResponse>("clerk_fapi", { request });
/** The provider's client token, kept by the native side (empty text: forget it). */
export const readClientToken = () => invoke<StoredClientToken>("read_client_token");
export const writeClientToken = (token: string) =>
  invoke<{ storage: TokenStorage }>("write_client_token", { token });

// The compile-and-storage server. The bindings that act for the signed-in user first build their
// `auth` with `requireServerAuth` and reject with its guard message without sending anything.
// Answers that carry the server's own records are checked here (./serverReplies.ts) and reject
// with "Unexpected server reply" when they do not have the promised shape.
const withAuth = <T>(send: (auth: ServerAuth) => Promise<T>) => requireServerAuth().then(send);

export const serverHealth = (url: string): Promise<ServerHealth> =>
  invoke<unknown>("server_health", { url }).then(checkHealth);
export const remoteCompile = (sourcePath: string, engine: string) =>
  withAuth((auth) => invoke<CompileResult>("remote_compile", { auth, sourcePath, engine }));
export const cloudList = (): Promise<CloudProjectSummary[]> =>
  withAuth((auth) => invoke<unknown>("cloud_list", { auth })).then(checkCloudList);
export const cloudDelete = (id: string) => withAuth((auth) => invoke<null>("cloud_delete", { auth, id }));
export const cloudLinkStatus = () => invoke<LinkStatus>("cloud_link_status");
/** The upload of the open project. `stillWanted`, asked at the last moment before the call leaves
 * (after the sign-in token is at hand), may hold it back: the call then rejects with
 * `uploadHeldBack` and nothing is sent. */
export const cloudPush = (
  name: string,
  mainFile: string | null,
  force = false,
  stillWanted?: () => boolean,
): Promise<PushOutcome> =>
  withAuth((auth) =>
    stillWanted && !stillWanted()
      ? Promise.reject(new Error(uploadHeldBack))
      : invoke<unknown>("cloud_push", { auth, name, mainFile, force }),
  ).then(checkPushOutcome);
export const uploadHeldBack = "The upload was left for the next time this project is opened.";
/** The cloud copy of the open project. The native side replaces only files that still hold what
 * the last sync left there and otherwise writes nothing, naming the file changed here; with
 * `replaceChanges` ("use the cloud version") it replaces them whatever they hold. */
export const cloudPullCurrent = (replaceChanges = false) =>
  withAuth((auth) => invoke<PullSummary>("cloud_pull_current", { auth, force: replaceChanges }));
/** Compares the open project's files with its cloud copy by content: when they are the same, the
 * link takes the cloud copy's version (nothing is left to choose). Answers the link status after it. */
export const cloudMatchCurrent = () => withAuth((auth) => invoke<LinkStatus>("cloud_match_current", { auth }));
export const cloudDownload = (id: string) =>
  withAuth((auth) => invoke<string>("cloud_download", { auth, id, parentDir: null }));
