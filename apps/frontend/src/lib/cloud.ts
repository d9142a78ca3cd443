// Where compilations run and what the server commands need: the cloud preferences kept in local
// storage, and the one step that turns them and the sign-in into the `auth` argument of a server
// command (`requireServerAuth`), with its check for whether server work can be tried at all
// (`canUseServer`).
import { getClerkClient } from "./accounts/instance";
import type { EngineInfo, ServerAuth } from "./types";

export type CompileMode = "auto" | "local" | "server";

export interface CloudSettings {
  serverUrl: string;
  compileMode: CompileMode;
  autoSync: boolean;
  [key: string]: unknown;
}

const storageKey = "vellora.cloud";

/** The build's server address; none is configured yet. */
export const defaultServerUrl = "";
export const retiredServerUrls: readonly string[] = [];

function defaults(): CloudSettings {
  return { serverUrl: defaultServerUrl, compileMode: "auto", autoSync: true };
}

export function loadCloudSettings(): CloudSettings {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(storageKey) ?? "{}");
    if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return defaults();
    const record = { ...defaults(), ...(stored as Record<string, unknown>) } as CloudSettings;
    if (record.serverUrl === undefined) record.serverUrl = defaultServerUrl;
    if (typeof record.serverUrl !== "string") return defaults();
    const trimmed = record.serverUrl.trim();
    if (trimmed === "" || retiredServerUrls.includes(trimmed)) record.serverUrl = defaultServerUrl;
    return record;
  } catch {
    return defaults();
  }
}

export function saveCloudSettings(settings: CloudSettings) {
  localStorage.setItem(storageKey, JSON.stringify(settings));
}

export const noServerAddress = "No server address. Set it in Settings (gear icon).";
export const accountsNotConfigured = "Accounts are not configured in this build.";
export const signInToUseServer = "Sign in to use the server.";

/** True when server work can be attempted: a server address and a signed-in session. */
export function canUseServer(): boolean {
  return loadCloudSettings().serverUrl.trim() !== "" && Boolean(getClerkClient()?.session);
}

/**
 * The `auth` argument of a server command: the saved server address (read afresh) and a session
 * token of the signed-in user, fetched for this call. Fails, before anything is sent, when there
 * is no address, no accounts in this build, or no signed-in session.
 */
export async function requireServerAuth(): Promise<ServerAuth> {
  const url = loadCloudSettings().serverUrl.trim();
  if (url === "") throw new Error(noServerAddress);
  const clerk = getClerkClient();
  if (clerk === null) throw new Error(accountsNotConfigured);
  const token = clerk.session ? await clerk.session.getToken() : null;
  if (!token) throw new Error(signInToUseServer);
  return { url, token };
}

export type CompileRoute = "device" | "server";

/** "server" always goes to the server; "auto" does when the chosen engine is not available
 * here; "local" never does. Until the engines of this device are known, "auto" counts the chosen
 * one as available, as the toolbar shows it. */
export function compileRoute(mode: CompileMode, engines: EngineInfo[], selected: string): CompileRoute {
  if (mode === "server") return "server";
  if (mode !== "auto" || engines.length === 0) return "device";
  const here = engines.some((e) => e.executable === selected && e.available);
  return here ? "device" : "server";
}
