import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadCloudSettings } from "../../lib/cloud";
import { useAppStore } from "../../store";
import { deferred, scriptBridge, settle } from "../../test/bridge";
import { SettingsDialog } from "./SettingsDialog";
import { isValidServerUrl, normalizeServerUrl } from "./serverAddress";

describe("server address", () => {
  it.each([
    ["  http://192.168.1.20:8747///  ", "http://192.168.1.20:8747", true],
    ["HTTPS://Example.org", "HTTPS://Example.org", true],
    ["https://example.org:8443/api/v1", "https://example.org:8443/api/v1", true],
    ["ftp://example.org", "ftp://example.org", false],
    ["https://", "https:", false],
    ["http:///", "http:", false],
    ["example.org:8747", "example.org:8747", false],
    ["http://exa mple.org", "http://exa mple.org", false],
    ["   ", "", true],
  ])("%j normalises to %j (valid: %s)", (typed, normalized, valid) => {
    expect(normalizeServerUrl(typed)).toBe(normalized);
    expect(isValidServerUrl(normalizeServerUrl(typed))).toBe(valid);
  });
});

function Harness() {
  return <SettingsDialog open={useAppStore((s) => s.newProjectDialog.open)} onOpenChange={(open) => useAppStore.setState({ newProjectDialog: { open } })} />;
}

async function setOpen(open: boolean) {
  await act(async () => {
    useAppStore.setState({ newProjectDialog: { open } });
    await settle();
  });
}

const field = () => screen.getByLabelText("Server address") as HTMLInputElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

async function type(text: string) {
  await act(async () => {
    fireEvent.change(field(), { target: { value: text } });
    await settle();
  });
}

async function click(name: string) {
  await act(async () => {
    fireEvent.click(button(name));
    await settle();
  });
}

describe("SettingsDialog", () => {
  beforeEach(() => {
    localStorage.clear();
    useAppStore.setState({ cloudSettings: loadCloudSettings(), engines: [], newProjectDialog: { open: false } });
  });
  afterEach(cleanup);

  it("enables Test only for a non-empty valid address, and Save unless the address is invalid", async () => {
    scriptBridge({});
    render(<Harness />);
    await setOpen(true);
    // The build names no server: a blank address means none, not a default.
    expect(field().placeholder).toBe("No server");
    expect(button("Test").disabled).toBe(true);
    expect(button("Save").disabled).toBe(false);

    await type("ftp://example.org");
    expect(screen.getByText("Use the form http://host:port or https://host")).toBeTruthy();
    expect(button("Test").disabled).toBe(true);
    expect(button("Save").disabled).toBe(true);

    await type("http://example.org:8747");
    expect(screen.queryByText("Use the form http://host:port or https://host")).toBeNull();
    expect(button("Test").disabled).toBe(false);
    expect(button("Save").disabled).toBe(false);
  });

  it("tests the typed address, normalised, and shows what the server answered", async () => {
    const answer = deferred<unknown>();
    const bridge = scriptBridge({ server_health: () => answer.promise });
    render(<Harness />);
    await setOpen(true);
    await type("  http://10.0.0.5:8747///  ");
    await click("Test");
    expect(bridge.argsOf("server_health")).toEqual([{ url: "http://10.0.0.5:8747" }]);
    expect(button("Test").disabled).toBe(true);
    await act(async () => {
      answer.resolve({ version: "1.4.0", engines: ["pdflatex", "xelatex"] });
      await settle();
    });
    expect(screen.getByRole("status").textContent).toBe("Connected · server 1.4.0 · pdflatex, xelatex");
    expect(button("Test").disabled).toBe(false);

    // Typing forgets the result.
    await type("http://10.0.0.5:8748");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it.each([
    ["the address is edited", () => type("http://10.0.0.5:8748")],
    ["the address is edited and typed back", async () => {
      await type("http://10.0.0.5:874");
      await type("http://10.0.0.5:8747");
    }],
    ["the dialog is closed and opened again", async () => {
      await click("Cancel");
      await setOpen(true);
      await type("http://10.0.0.5:8747");
    }],
  ])("drops a test's answer that arrives after %s", async (_name, meanwhile) => {
    const answer = deferred<unknown>();
    scriptBridge({ server_health: () => answer.promise });
    render(<Harness />);
    await setOpen(true);
    await type("http://10.0.0.5:8747");
    await click("Test");
    await meanwhile();
    await act(async () => {
      answer.resolve({ version: "1.4.0", engines: ["pdflatex"] });
      await settle();
    });
    expect(screen.queryByRole("status")).toBeNull();
    expect(button("Test").disabled).toBe(false);
  });

  it("speaks of this system: no Windows script, TeX Live", async () => {
    scriptBridge({});
    render(<Harness />);
    await setOpen(true);
    const text = screen.getByRole("dialog").textContent!;
    expect(text).not.toMatch(/run-local\.cmd|MiKTeX|\bPC\b/);
    expect(text).toContain("http://127.0.0.1:8747");
    expect(text).toContain("Always use the LaTeX installed here (TeX Live).");
  });

  it.each([
    [{ version: "2.0", engines: [] }, "status", "Connected · server 2.0 · no LaTeX engine!"],
    ["could not reach http://10.0.0.5:8747: Connection refused", "alert", "could not reach http://10.0.0.5:8747: Connection refused"],
  ])("shows the outcome of a test (%#)", async (outcome, role, text) => {
    scriptBridge({
      server_health: () => (typeof outcome === "string" ? Promise.reject(outcome) : outcome),
    });
    render(<Harness />);
    await setOpen(true);
    await type("http://10.0.0.5:8747");
    await click("Test");
    expect(screen.getByRole(role).textContent).toBe(text);
  });

  it("saves exactly the three fields, dropping unknown keys, and closes", async () => {
    localStorage.setItem("vellora.cloud", JSON.stringify({ serverUrl: "http://old:1", compileMode: "server", autoSync: true, legacy: 7 }));
    useAppStore.setState({ cloudSettings: loadCloudSettings() });
    const bridge = scriptBridge({});
    render(<Harness />);
    await setOpen(true);
    expect(field().value).toBe("http://old:1");
    expect((screen.getByRole("radio", { name: /^Server/ }) as HTMLInputElement).checked).toBe(true);

    await type(" https://tex.example.org/ ");
    await act(async () => {
      fireEvent.click(screen.getByRole("radio", { name: /^This device/ }));
      fireEvent.click(screen.getByRole("checkbox", { name: /Sync automatically/ }));
    });
    await click("Save");

    const saved = { serverUrl: "https://tex.example.org", compileMode: "local", autoSync: false };
    expect(JSON.parse(localStorage.getItem("vellora.cloud")!)).toEqual(saved);
    expect(useAppStore.getState().cloudSettings).toEqual(saved);
    expect(useAppStore.getState().newProjectDialog.open).toBe(false);
    expect(bridge.calls).toEqual([]);
  });

  it("asks Home's cloud list again once the settings are saved", async () => {
    const loadCloudProjects = vi.fn(async () => {});
    const real = useAppStore.getState().loadCloudProjects;
    useAppStore.setState({ loadCloudProjects });
    try {
      scriptBridge({});
      render(<Harness />);
      await setOpen(true);
      await type("http://127.0.0.1:8747");
      expect(loadCloudProjects).not.toHaveBeenCalled();
      await click("Save");
      expect(loadCloudProjects).toHaveBeenCalledTimes(1);
      expect(useAppStore.getState().cloudSettings.serverUrl).toBe("http://127.0.0.1:8747");
    } finally {
      useAppStore.setState({ loadCloudProjects: real });
    }
  });

  it("forgets unsaved edits and the test result when reopened, and follows a stored change while open", async () => {
    scriptBridge({ server_health: () => ({ version: "1", engines: ["lualatex"] }) });
    render(<Harness />);
    await setOpen(true);
    await type("http://scratch:9");
    await click("Test");
    expect(screen.getByRole("status")).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("radio", { name: /^Server/ }));
    });
    await click("Cancel");
    expect(localStorage.getItem("vellora.cloud")).toBeNull();

    await setOpen(true);
    expect(field().value).toBe("");
    expect((screen.getByRole("radio", { name: /^Automatic/ }) as HTMLInputElement).checked).toBe(true);
    expect(screen.queryByRole("status")).toBeNull();

    await act(async () => {
      useAppStore.getState().setCloudSettings({ serverUrl: "http://elsewhere:8747", compileMode: "server", autoSync: false });
      await settle();
    });
    expect(field().value).toBe("http://elsewhere:8747");
    expect((screen.getByRole("radio", { name: /^Server/ }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole("checkbox", { name: /Sync automatically/ }) as HTMLInputElement).checked).toBe(false);
  });
});

describe("the sign-in hint", () => {
  const hint = "Sign in (top right) to compile on the server and sync.";

  afterEach(cleanup);

  it.each([
    ["signed out in a build with accounts", true, "signed-out", true],
    ["while the provider loads", true, "loading", true],
    ["signed in", true, "signed-in", false],
    ["a build without accounts", false, "none", false],
  ] as const)("%s: shown %s", (_, withAccounts, status, shown) => {
    scriptBridge({});
    useAppStore.setState({ account: { status, userId: null } });
    render(<SettingsDialog open withAccounts={withAccounts} onOpenChange={() => {}} />);
    expect(screen.queryByText(hint) !== null).toBe(shown);
  });

  it("goes away when the user signs in", async () => {
    scriptBridge({});
    useAppStore.setState({ account: { status: "signed-out", userId: null } });
    render(<SettingsDialog open withAccounts onOpenChange={() => {}} />);
    expect(screen.getByText(hint)).toBeTruthy();
    await act(async () => useAppStore.setState({ account: { status: "signed-in", userId: "user_1" } }));
    expect(screen.queryByText(hint)).toBeNull();
  });
});
