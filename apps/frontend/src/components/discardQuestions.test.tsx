// Every question whose yes throws edits or files away: Enter (the box's default button) keeps
// them, so going on takes a deliberate click on a button that says what it does. The bridge
// answers each box as Enter would.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { trashName } from "../lib/platform";
import type { Template } from "../lib/types";
import { useAppStore } from "../store";
import { scriptBridge, settle } from "../test/bridge";
import { entry, project, root } from "../test/fixtures";
import { confirmDelete } from "./explorer/entryActions";
import { CloudProjects } from "./home/CloudProjects";
import { TemplatesSection } from "./home/TemplatesSection";
import { reloadFromDisk } from "./layout/diskChangeChoices";
import { keepThisVersion, takeCloudVersion } from "./sync/conflictChoices";

const store = useAppStore;
const mainPath = `${root}/main.tex`;
const edited = "\\section{Mine} typed and not yet saved";

const userTemplate: Template = {
  id: "user-letter",
  name: "Letter",
  description: "",
  category: "My templates",
  builtin: false,
  variants: [{ language: null, requiredLanguages: [] }],
  configurableLanguages: false,
  files: ["main.tex"],
  path: "/home/ana/.local/share/vellora/templates/letter",
};

/** The native box as Enter answers it: the button named as default, else the first one. */
const pressEnter = (args: Record<string, unknown>) => args.defaultLabel ?? args.okLabel ?? "Ok";

/** The commands that would throw something away, each failing the test if it ever runs. */
const destructive = ["delete_file", "delete_user_template", "cloud_delete", "cloud_pull_current", "cloud_push", "read_file"];

function bridge() {
  return scriptBridge({
    "plugin:dialog|message": pressEnter,
    write_file: () => Promise.reject("Failed to write file 'main.tex': Disk full"),
    list_templates: () => [userTemplate],
    ...Object.fromEntries(destructive.map((name) => [name, () => null])),
  });
}

/** A project open with edits that are not on disk. */
function showEdits(fields: Partial<ReturnType<typeof store.getState>> = {}) {
  store.setState({
    currentProject: project(),
    currentFile: mainPath,
    savedContent: "\\section{Saved}",
    fileContent: edited,
    sync: { status: "conflict", linked: true },
    ...fields,
  });
}

const clickButton = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

beforeEach(() => {
  store.setState(store.getInitialState(), true);
});

afterEach(() => {
  cleanup();
  delete window.__VELLORA_IPC__;
});

describe("Enter on a question that throws something away keeps it", () => {
  it.each([
    {
      question: "Discard the unsaved changes and go on?",
      discard: "Leave without saving",
      ask: async () => {
        showEdits();
        await store.getState().loadFile(`${root}/intro.tex`);
      },
    },
    {
      question: "Reload 'main.tex' as it is on disk? Your unsaved edits will be lost.",
      discard: "Reload from disk",
      ask: async () => {
        showEdits({ changedOnDisk: mainPath });
        await reloadFromDisk();
      },
    },
    {
      question: "Replace your unsaved changes with the cloud version?",
      discard: "Ok",
      ask: async () => {
        showEdits();
        await takeCloudVersion();
      },
    },
    {
      question: "Overwrite the cloud copy with this device's version? Changes made on the other device will be lost.",
      discard: "Ok",
      ask: async () => {
        showEdits();
        await keepThisVersion();
      },
    },
    {
      question: `Move "notes.tex" to the ${trashName}?`,
      discard: "Delete",
      ask: () => confirmDelete(entry("notes.tex")),
    },
    {
      question: `Move the template "Letter" to the ${trashName}?`,
      discard: "Delete",
      ask: async () => {
        store.setState({ templates: [userTemplate] });
        render(<TemplatesSection />);
        clickButton("Delete template Letter");
      },
    },
    {
      question: 'Delete "Thesis" from the cloud? Copies already on your devices are kept.',
      discard: "Delete",
      ask: async () => {
        store.setState({
          cloudSettings: { serverUrl: "http://127.0.0.1:8747", compileMode: "auto", autoSync: true },
          cloudProjects: [{ id: "a", name: "Thesis", updated_at: Date.now(), file_count: 1, size: 10 }],
          loadCloudProjects: async () => {},
        });
        render(<CloudProjects />);
        clickButton("Delete Thesis from the cloud");
      },
    },
  ])("$question", async ({ question, discard, ask }) => {
    const calls = bridge();
    await ask();
    await waitFor(() => expect(calls.argsOf("plugin:dialog|message")).toHaveLength(1));
    await settle();

    const [asked] = calls.argsOf("plugin:dialog|message");
    expect(String(asked.message).endsWith(question)).toBe(true);
    expect(asked).toMatchObject({ kind: "warning", okLabel: discard, cancelLabel: "Cancel", defaultLabel: "Cancel" });
    expect(calls.names().filter((name) => destructive.includes(name))).toEqual([]);
    const { currentFile, fileContent } = store.getState();
    if (currentFile !== null) expect([currentFile, fileContent]).toEqual([mainPath, edited]);
  });
});
