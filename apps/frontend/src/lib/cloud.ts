// Where compilations run and what the server commands need. Accounts (and so a session token
// for the server) are not part of this build yet: `accountsConfigured` is false, the server
// cannot be used and "auto" compiles on this device.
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

export const accountsConfigured = false;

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

/** True when server work can be attempted: an address and a signed-in session. */
export function canUseServer(): boolean {
  return accountsConfigured && loadCloudSettings().serverUrl.trim() !== "";
}

/** The `auth` argument of the server commands, or the reason there is none. */
export async function requireServerAuth(): Promise<ServerAuth> {
  const url = loadCloudSettings().serverUrl.trim();
  if (url === "") throw new Error("No server address. Set it in Settings (gear icon).");
  throw new Error("Accounts are not configured in this build.");
}

export type CompileRoute = "device" | "server";

/** "server" always goes to the server; "auto" does when the chosen engine is not available
 * here and the server can be reached with an account. */
export function compileRoute(mode: CompileMode, engines: EngineInfo[], selected: string): CompileRoute {
  if (mode === "server") return "server";
  if (mode !== "auto" || !accountsConfigured) return "device";
  const here = engines.some((e) => e.executable === selected && e.available);
  return here ? "device" : "server";
}
