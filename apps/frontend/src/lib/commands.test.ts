import { afterEach, describe, expect, it, vi } from "vitest";
import { scriptBridge } from "../test/bridge";
import { registerClerkFactory, resetAccountsForTests, type ClerkClient } from "./accounts/instance";
import * as commands from "./commands";
import { invoke } from "./core";
import { listen } from "./shell";

afterEach(() => {
  delete window.__VELLORA_IPC__;
  resetAccountsForTests();
  localStorage.clear();
});

/** A saved server address and a provider client with a signed-in session whose token is `token`. */
function signedIn(serverUrl: string, token: string) {
  localStorage.setItem("vellora.cloud", JSON.stringify({ serverUrl }));
  registerClerkFactory(() => ({ session: { getToken: async () => token } }) as unknown as ClerkClient);
}

describe("command bindings", () => {
  it("read_pdf yields a byte array of exactly the bytes received", async () => {
    const pdf = new TextEncoder().encode("%PDF-1.7\n\u0000\u00ff trailer");
    scriptBridge({ read_pdf: () => pdf.buffer.slice(0) });
    const bytes = await commands.readPdf("/p/main.pdf");
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(bytes)).toEqual(Array.from(pdf));
  });

  it("rejects with the native message text unchanged", async () => {
    const message = "Failed to read file '/p/a: b.tex': No such file or directory (os error 2)";
    scriptBridge({ read_file: () => Promise.reject(message) });
    await expect(commands.readFile("/p/a: b.tex")).rejects.toBe(message);
  });

  it("rejects with a message when the page has no bridge", async () => {
    await expect(invoke("get_settings")).rejects.toBe("The native bridge is not available");
  });

  it.each([
    ["add_user_template sends only its source", () => commands.addUserTemplate("/t/mine"), { source: "/t/mine" }],
    [
      "cloud_download sends parentDir as null",
      () => commands.cloudDownload("42"),
      { auth: { url: "https://s", token: "t" }, id: "42", parentDir: null },
    ],
    ["synctex_forward leaves out an absent column", () => commands.synctexForward("/p/m.pdf", "/p/m.tex", 7), { pdfPath: "/p/m.pdf", sourcePath: "/p/m.tex", line: 7, waitForReading: true }],
    ["synctex_inverse", () => commands.synctexInverse("/p/m.pdf", 2, 72.5, 100, false), { pdfPath: "/p/m.pdf", page: 2, x: 72.5, y: 100, waitForReading: false }],
    ["commands without arguments send an empty object", () => commands.listRecentProjects(), {}],
    ["import_files", () => commands.importFiles(["/a.png"], "/p"), { sources: ["/a.png"], destDir: "/p" }],
    ["export_project", () => commands.exportProject({ kind: "pdf", path: "/p/m.pdf" }, "/out.pdf"), { kind: { kind: "pdf", path: "/p/m.pdf" }, dest: "/out.pdf" }],
    [
      "cloud_push defaults force to false",
      () => commands.cloudPush("Thesis", null),
      { auth: { url: "https://s", token: "t" }, name: "Thesis", mainFile: null, force: false },
    ],
  ])("%s", async (_, call, args) => {
    signedIn("https://s", "t");
    const bridge = scriptBridge(new Proxy({}, { get: () => () => null }));
    // Only what was sent matters here; a null answer is not an upload's outcome.
    await Promise.resolve(call()).catch(() => undefined);
    expect(bridge.calls[0].args).toEqual(args);
  });
});

describe("shell events", () => {
  it("subscribes through a callback id and unsubscribes by event id", async () => {
    const ipc = {
      invoke: vi.fn(async (cmd: string) => (cmd === "plugin:event|listen" ? 17 : null)),
      transformCallback: vi.fn((callback: (payload: unknown) => void) => {
        callback({ event: "deep-link://new-url", id: 17, payload: ["vellora://oauth-callback"] });
        return 5;
      }),
    };
    window.__VELLORA_IPC__ = ipc;
    const seen: unknown[] = [];
    const unlisten = await listen<string[]>("deep-link://new-url", (e) => seen.push(e.payload));
    expect(ipc.invoke).toHaveBeenCalledWith(
      "plugin:event|listen",
      { event: "deep-link://new-url", target: { kind: "Any" }, handler: 5 },
      undefined,
    );
    expect(seen).toEqual([["vellora://oauth-callback"]]);
    await unlisten();
    expect(ipc.invoke).toHaveBeenLastCalledWith("plugin:event|unlisten", { event: "deep-link://new-url", eventId: 17 }, undefined);
  });
});
