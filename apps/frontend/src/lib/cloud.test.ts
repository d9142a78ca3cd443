import { afterEach, describe, expect, it, vi } from "vitest";
import { scriptBridge } from "../test/bridge";
import { registerClerkFactory, resetAccountsForTests, type ClerkClient } from "./accounts/instance";
import { canUseServer, compileRoute, requireServerAuth } from "./cloud";
import * as commands from "./commands";
import type { EngineInfo } from "./types";

afterEach(() => {
  delete window.__VELLORA_IPC__;
  resetAccountsForTests();
  localStorage.clear();
});

type Session = { getToken: () => Promise<string | null> } | null;

/** A saved address (absent: none saved) and a provider client with `session` (undefined: no
 * accounts in this build). */
function given(serverUrl: string | undefined, session?: Session) {
  if (serverUrl !== undefined) localStorage.setItem("vellora.cloud", JSON.stringify({ serverUrl }));
  if (session !== undefined) registerClerkFactory(() => ({ session }) as unknown as ClerkClient);
}

const session = (token: string | null): Session => ({ getToken: async () => token });

describe("requireServerAuth", () => {
  it.each<[string, string | undefined, Session | undefined, string]>([
    ["no saved address", undefined, session("t"), "No server address. Set it in Settings (gear icon)."],
    ["an address of spaces", "   ", session("t"), "No server address. Set it in Settings (gear icon)."],
    ["no accounts in this build", "https://s", undefined, "Accounts are not configured in this build."],
    ["signed out", "https://s", null, "Sign in to use the server."],
    ["a session without a token", "https://s", session(null), "Sign in to use the server."],
  ])("refuses with %s, and a server command then sends nothing", async (_, url, current, message) => {
    given(url, current);
    const bridge = scriptBridge({});
    await expect(requireServerAuth()).rejects.toThrow(message);
    await expect(commands.cloudList()).rejects.toThrow(message);
    await expect(commands.remoteCompile("/p/main.tex", "xelatex")).rejects.toThrow(message);
    expect(bridge.calls).toEqual([]);
  });

  it("answers the trimmed address and a token fetched for each call", async () => {
    const getToken = vi.fn().mockResolvedValueOnce("first").mockResolvedValueOnce("second");
    given("  https://tex.example.org  ", { getToken });
    const bridge = scriptBridge({ cloud_list: () => [] });
    expect(await requireServerAuth()).toEqual({ url: "https://tex.example.org", token: "first" });
    await commands.cloudList();
    expect(bridge.argsOf("cloud_list")).toEqual([{ auth: { url: "https://tex.example.org", token: "second" } }]);
  });

  it("reads the saved address at each call", async () => {
    given("https://a", session("t"));
    expect((await requireServerAuth()).url).toBe("https://a");
    localStorage.setItem("vellora.cloud", JSON.stringify({ serverUrl: "https://b" }));
    expect((await requireServerAuth()).url).toBe("https://b");
  });
});

describe("canUseServer", () => {
  it.each<[string, string | undefined, Session | undefined, boolean]>([
    ["an address and a session", "https://s", session("t"), true],
    ["no address", undefined, session("t"), false],
    ["signed out", "https://s", null, false],
    ["no accounts", "https://s", undefined, false],
  ])("%s: %s", (_, url, current, expected) => {
    given(url, current);
    expect(canUseServer()).toBe(expected);
  });
});

describe("compileRoute", () => {
  const engine = (executable: string, available: boolean): EngineInfo => ({
    name: executable,
    executable,
    available,
    version: null,
  });
  const installed = [engine("pdflatex", true), engine("xelatex", false)];

  it.each<[string, "auto" | "local" | "server", EngineInfo[], string, "device" | "server"]>([
    ["server mode always", "server", installed, "pdflatex", "server"],
    ["local mode always here", "local", [], "xelatex", "device"],
    ["auto with the engine here", "auto", installed, "pdflatex", "device"],
    ["auto with the engine missing, another installed", "auto", installed, "xelatex", "server"],
    ["auto with an engine unknown here", "auto", installed, "lualatex", "server"],
    ["auto before the engines are known", "auto", [], "xelatex", "device"],
  ])("%s", (_, mode, engines, selected, route) => {
    expect(compileRoute(mode, engines, selected)).toBe(route);
  });
});
