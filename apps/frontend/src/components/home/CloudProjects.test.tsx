import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scriptBridge } from "../../test/bridge";
import type { CloudProjectSummary } from "../../lib/types";
import { useAppStore } from "../../store";
import { CloudProjects } from "./CloudProjects";

const item = (overrides: Partial<CloudProjectSummary> = {}): CloudProjectSummary => ({
  id: "a",
  name: "Thesis",
  updated_at: Date.now() - 3 * 60_000,
  file_count: 1,
  size: 1536,
  ...overrides,
});

function fakeActions() {
  return {
    loadCloudProjects: vi.fn(async () => {}),
    openCloudProject: vi.fn(async (_id: string) => {}),
    deleteCloudProject: vi.fn(async (_id: string) => {}),
  };
}

let actions = fakeActions();

function show(state: Partial<ReturnType<typeof useAppStore.getState>> = {}, serverUrl = "http://127.0.0.1:8747") {
  useAppStore.setState({ cloudSettings: { serverUrl, compileMode: "auto", autoSync: true }, ...actions, ...state });
  render(<CloudProjects />);
}

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  actions = fakeActions();
});

afterEach(() => {
  cleanup();
  delete window.__VELLORA_IPC__;
});

describe("Home's cloud projects", () => {
  it.each([
    ["no server address", { serverUrl: "  " }, "Set a server address in Settings (gear icon, top right) to open your projects from any device."],
    ["a failed list", { cloudError: "Not signed in or session expired: expired" }, "Not signed in or session expired: expired"],
    ["an empty list", {}, "No projects in the cloud yet. Open a project and click Sync in the toolbar."],
  ])("%s", (_, { serverUrl, ...state }: { serverUrl?: string; cloudError?: string }, text) => {
    show(state, serverUrl);
    expect(document.querySelector("section")?.textContent?.trim()).toBe(`Cloud projects${text}`);
    expect(screen.queryByRole("button", { name: "Refresh cloud projects" }) === null).toBe(serverUrl !== undefined);
  });

  it("draws only the rows in view of a long list, in a box that scrolls", () => {
    const many = Array.from({ length: 10000 }, (_, i) => item({ id: `p${i}`, name: `Project ${i}` }));
    show({ cloudProjects: many });
    const names = () => screen.getAllByRole("listitem").map((row) => row.querySelector("[dir=auto]")!.textContent);
    expect(names().length).toBeLessThan(100);
    expect(names()[0]).toBe("Project 0");
    const box = screen.getAllByRole("listitem")[0].closest(".overflow-y-auto")!;
    expect(box.className).toContain("max-h-");
    act(() => {
      box.scrollTop = 10 ** 7;
      fireEvent.scroll(box);
    });
    expect(names().length).toBeLessThan(100);
    expect(names().at(-1)).toBe("Project 9999");
    fireEvent.click(screen.getByText("Project 9999"));
    expect(actions.openCloudProject).toHaveBeenCalledWith("p9999");
  });

  it("lists projects with their file count and size, and opens one on a click", () => {
    show({ cloudProjects: [item(), item({ id: "b", name: "مذكرة", file_count: 2, size: 3 * 1048576 })] });
    expect(actions.loadCloudProjects).toHaveBeenCalledTimes(1);
    expect(screen.getByText("1 file · 2 KB")).toBeTruthy();
    expect(screen.getByText("2 files · 3.0 MB")).toBeTruthy();
    expect(screen.getAllByText("3 min ago")).toHaveLength(2);
    fireEvent.click(screen.getByText("مذكرة"));
    expect(actions.openCloudProject).toHaveBeenCalledWith("b");
  });

  it("keeps the list while it reloads; items wait while a project opens", () => {
    show({ cloudProjects: [item()], cloudLoading: true, isLoading: true });
    const refresh = screen.getByRole("button", { name: "Refresh cloud projects" }) as HTMLButtonElement;
    expect(refresh.disabled).toBe(true);
    expect((screen.getByText("Thesis").closest("button") as HTMLButtonElement).disabled).toBe(true);
  });

  it("loads again when the server address changes", () => {
    show();
    act(() => useAppStore.setState({ cloudSettings: { serverUrl: "https://vellora.example", compileMode: "auto", autoSync: true } }));
    expect(actions.loadCloudProjects).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["Delete", 1],
    ["Cancel", 0],
  ])("deleting asks first; answered %s, deletes %d time(s)", async (answer, times) => {
    const bridge = scriptBridge({ "plugin:dialog|message": () => answer });
    show({ cloudProjects: [item()] });
    fireEvent.click(screen.getByRole("button", { name: "Delete Thesis from the cloud" }));
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    expect(bridge.argsOf("plugin:dialog|message")).toEqual([
      {
        message: 'Delete "Thesis" from the cloud? Copies already on your devices are kept.',
        title: "Delete from cloud",
        kind: "warning",
        okLabel: "Delete",
        cancelLabel: "Cancel",
        defaultLabel: "Cancel",
      },
    ]);
    await waitFor(() => expect(actions.deleteCloudProject).toHaveBeenCalledTimes(times));
  });
});
