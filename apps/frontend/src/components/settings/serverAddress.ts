import type { CompileMode } from "../../lib/cloud";

/** The address as it is tested and saved: trimmed, without trailing slashes. */
export function normalizeServerUrl(text: string): string {
  return text.trim().replace(/\/+$/, "");
}

const addressPattern = /^https?:\/\/[^\s/]+(:\d+)?(\/.*)?$/i;

/** An empty address is valid: it means the build's default server, or no server when it names none. */
export function isValidServerUrl(normalized: string): boolean {
  return normalized === "" || addressPattern.test(normalized);
}

export const compileModeOptions: readonly { value: CompileMode; label: string; hint: string }[] = [
  { value: "auto", label: "Automatic", hint: "On this device when LaTeX is installed, otherwise on the server." },
  { value: "local", label: "This device", hint: "Always use the LaTeX installed here (TeX Live)." },
  { value: "server", label: "Server", hint: "Always compile on the server. Needs sign-in and a connection." },
];

export type TestState = { kind: "idle" } | { kind: "testing" } | { kind: "ok"; text: string } | { kind: "fail"; text: string };

export function healthText(version: string, engines: string[]): string {
  return `Connected · server ${version} · ${engines.length > 0 ? engines.join(", ") : "no LaTeX engine!"}`;
}
