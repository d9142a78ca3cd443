import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, scriptBridge, settle, type Handler } from "../../test/bridge";
import { project, root } from "../../test/fixtures";
import { useAppStore } from "../../store";
import { Toolbar } from "../layout/Toolbar";
import { ExportDialog } from "./ExportDialog";
import { exportFileName, noPdfYet, runExport, type ExportChoice, type ExportState } from "./exportChoice";

// This file plays a phone: the toolbar holds the export dialog.
vi.mock("../../lib/platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../lib/platform")>()),
  isPhone: true,
  pathsIgnoreCase: false,
}));

const mainPath = `${root}/main.tex`;
const pdf = `${root}/main.pdf`;

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
});

afterEach(() => {
  cleanup();
  delete window.__VELLORA_IPC__;
});

describe("exportFileName", () => {
  it.each([
    ["My Thesis", "My Thesis.zip"],
    ["a//b", "a_b.zip"],
    [" x : y ", "x _ y.zip"],
    ["x:y", "x_y.zip"],
    ["   ", "project.zip"],
    ["???", "_.zip"],
    ['<a|b>"c*', "_a_b_c_.zip"],
    ["مذكرة التخرج", "مذكرة التخرج.zip"],
  ])("%j is saved as %j", (name, file) => expect(exportFileName(name)).toBe(file));
});

describe("running a choice", () => {
  const subject = { projectName: "My Thesis", pdfPath: pdf };

  interface Case {
    name: string;
    choice: ExportChoice;
    handlers: Record<string, Handler>;
    end: ExportState;
    dialog?: object;
    exported?: object;
    notBusy?: boolean;
  }

  it.each<Case>([
    {
      name: "the project as ZIP",
      choice: "zip",
      handlers: { "plugin:dialog|save": () => "/home/ana/thesis.zip", export_project: () => 1536 },
      end: { kind: "done", text: "Saved the project as ZIP (2 KB)." },
      dialog: { title: "Save project as ZIP", defaultPath: "My Thesis.zip", filters: [{ name: "ZIP archive", extensions: ["zip"] }] },
      exported: { kind: { kind: "zip" }, dest: "/home/ana/thesis.zip" },
    },
    {
      name: "the PDF",
      choice: "pdf",
      handlers: { file_exists: () => true, "plugin:dialog|save": () => "/home/ana/out.pdf", export_project: () => 1048576 },
      end: { kind: "done", text: "Saved the PDF (1.0 MB)." },
      dialog: { title: "Save PDF", defaultPath: "main.pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] },
      exported: { kind: { kind: "pdf", path: pdf }, dest: "/home/ana/out.pdf" },
    },
    {
      name: "a cancelled save dialog",
      choice: "zip",
      handlers: { "plugin:dialog|save": () => null },
      end: { kind: "idle" },
    },
    {
      name: "a save dialog refused as cancelled",
      choice: "zip",
      handlers: { "plugin:dialog|save": () => Promise.reject("User Cancelled") },
      end: { kind: "idle" },
    },
    {
      name: "a failing save dialog",
      choice: "zip",
      handlers: { "plugin:dialog|save": () => Promise.reject("The dialog is already open") },
      end: { kind: "error", text: "The dialog is already open" },
    },
    {
      name: "a refused export",
      choice: "zip",
      handlers: { "plugin:dialog|save": () => "/x.zip", export_project: () => Promise.reject("The project is larger than 200 MB") },
      end: { kind: "error", text: "The project is larger than 200 MB" },
      exported: { kind: { kind: "zip" }, dest: "/x.zip" },
    },
    {
      name: "a PDF that does not exist",
      choice: "pdf",
      handlers: { file_exists: () => false },
      end: { kind: "error", text: noPdfYet },
      notBusy: true,
    },
    {
      name: "a PDF whose check fails",
      choice: "pdf",
      handlers: { file_exists: () => Promise.reject("No project is open") },
      end: { kind: "error", text: noPdfYet },
      notBusy: true,
    },
  ])("$name", async ({ choice, handlers, end, dialog, exported, notBusy }) => {
    const bridge = scriptBridge(handlers);
    const onBusy = vi.fn();
    expect(await runExport(choice, subject, onBusy)).toEqual(end);
    expect(onBusy).toHaveBeenCalledTimes(notBusy ? 0 : 1);
    if (dialog) expect(bridge.argsOf("plugin:dialog|save")).toEqual([{ options: dialog }]);
    expect(bridge.argsOf("export_project")).toEqual(exported ? [exported] : []);
    if (notBusy) expect(bridge.argsOf("plugin:dialog|save")).toEqual([]);
  });

  it("without a PDF path nothing is asked", async () => {
    const bridge = scriptBridge({});
    expect(await runExport("pdf", { projectName: "x", pdfPath: null }, () => {})).toEqual({ kind: "error", text: noPdfYet });
    expect(bridge.calls).toEqual([]);
  });
});

describe("ExportDialog", () => {
  function showDialog() {
    const onOpenChange = vi.fn();
    render(<ExportDialog open onOpenChange={onOpenChange} />);
    return onOpenChange;
  }

  it("offers the PDF beside the open file and checks it before asking where", async () => {
    useAppStore.setState({ currentProject: project(), currentFile: `${root}/chapters/intro.tex` });
    const bridge = scriptBridge({ file_exists: () => true, "plugin:dialog|save": () => null });
    showDialog();
    expect(screen.getByText("intro.pdf")).toBeTruthy();
    fireEvent.click(screen.getByText("PDF only"));
    await waitFor(() => expect(bridge.names()).toEqual(["file_exists", "plugin:dialog|save"]));
    expect(bridge.argsOf("file_exists")).toEqual([{ path: `${root}/chapters/intro.pdf` }]);
  });

  it("without a file or PDF it asks to compile first", () => {
    useAppStore.setState({ currentProject: project() });
    showDialog();
    expect(screen.getByText("Compile first to create the PDF")).toBeTruthy();
  });

  it("cannot be closed while a save runs; afterwards the footer reads Done", async () => {
    useAppStore.setState({ currentProject: project(), currentFile: mainPath, pdfPath: pdf });
    const written = deferred<number>();
    scriptBridge({ "plugin:dialog|save": () => "/home/ana/t.zip", export_project: () => written.promise });
    const onOpenChange = showDialog();
    fireEvent.click(screen.getByText("Project as ZIP"));
    await settle();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    fireEvent.click(screen.getByRole("button", { name: "Not now" }));
    expect(onOpenChange).not.toHaveBeenCalled();
    expect((screen.getByText("PDF only").closest("button") as HTMLButtonElement).disabled).toBe(true);

    await act(async () => written.resolve(2048));
    expect(screen.getByRole("status").textContent).toBe("Saved the project as ZIP (2 KB).");
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("shows a failure in its own line, not in the error bar", async () => {
    useAppStore.setState({ currentProject: project(), currentFile: mainPath });
    scriptBridge({ "plugin:dialog|save": () => "/ro/t.zip", export_project: () => Promise.reject("Cannot create the file: Permission denied (os error 13)") });
    showDialog();
    fireEvent.click(screen.getByText("Project as ZIP"));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("Cannot create the file: Permission denied (os error 13)"));
    expect(useAppStore.getState().error).toBeNull();
    expect(screen.getByRole("button", { name: "Not now" })).toBeTruthy();
  });
});

describe("ExportDialog refusing a file that is not a PDF", () => {
  it("shows the program's text in its own line", async () => {
    useAppStore.setState({ currentProject: project(), currentFile: mainPath, pdfPath: pdf });
    const refusal = "'main.pdf' is not a PDF file (it does not begin with %PDF-), so it was not saved";
    scriptBridge({ file_exists: () => true, "plugin:dialog|save": () => "/home/ana/out.pdf", export_project: () => Promise.reject(refusal) });
    render(<ExportDialog open onOpenChange={vi.fn()} />);
    fireEvent.click(screen.getByText("PDF only"));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(refusal));
    expect(screen.queryByRole("status")).toBeNull();
    expect(useAppStore.getState().error).toBeNull();
  });
});

describe("the phone toolbar's Save", () => {
  it.each([
    ["a save that went through opens the export dialog", () => ({ success: true, path: mainPath }), true],
    ["a failed save does not", () => Promise.reject("Failed to write file 'main.tex': Disk full"), false],
  ])("%s", async (_, write, opens) => {
    scriptBridge({ write_file: write, detect_latex_installation: () => ({ engines: [], miktexPath: null, synctexAvailable: false }) });
    useAppStore.setState({ currentProject: project(), currentFile: mainPath, fileContent: "text" });
    render(<Toolbar />);
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    if (opens) {
      expect(await screen.findByText("Saved. Keep a copy?")).toBeTruthy();
    } else {
      await waitFor(() => expect(useAppStore.getState().error).toBe("Failed to write file 'main.tex': Disk full"));
      await settle();
      expect(screen.queryByText("Saved. Keep a copy?")).toBeNull();
    }
  });
});
