import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Template } from "../../lib/types";
import { useAppStore } from "../../store";
import { project } from "../../test/fixtures";
import { scriptBridge, settle } from "../../test/bridge";
import { NewProjectDialog } from "./NewProjectDialog";
import { projectLanguagesKey, projectLocationKey } from "./newProject";

const variant = (language: Template["variants"][number]["language"], requiredLanguages: Template["variants"][number]["requiredLanguages"] = []) => ({
  language,
  requiredLanguages,
});
const templates: Template[] = [
  { id: "article", name: "Article", description: "", category: "General", builtin: true, variants: [variant("ar"), variant("fr"), variant("en")], configurableLanguages: true, files: [], path: null },
  { id: "exercises", name: "Exercises", description: "", category: "Teaching", builtin: true, variants: [variant("ar")], configurableLanguages: true, files: [], path: null },
  { id: "math-article", name: "Math", description: "", category: "General", builtin: true, variants: [variant("ar", ["en"]), variant("fr"), variant("en")], configurableLanguages: true, files: [], path: null },
];

const checkedMain = () =>
  screen.getAllByRole("radio").find((r) => r.getAttribute("aria-checked") === "true")?.textContent ?? "";

async function open(templateId?: string) {
  await act(async () => {
    useAppStore.getState().openNewProjectDialog(templateId);
    await settle();
  });
}

async function close() {
  await act(async () => {
    useAppStore.getState().closeNewProjectDialog();
    await settle();
  });
}

/** A bridge on which creating "memo" in the default projects folder succeeds. */
const creationBridge = () =>
  scriptBridge({
    default_projects_dir: () => "/home/ana/Documents/Vellora",
    create_project: () => project({ name: "memo", path: "/home/ana/Documents/Vellora/memo" }),
    list_directory: () => ({ files: [], path: "/home/ana/Documents/Vellora/memo" }),
    list_recent_projects: () => [],
    cloud_link_status: () => ({ linked: false, link: null, localChanges: true }),
    read_file: () => ({ content: "", path: "main.tex" }),
  });

describe("NewProjectDialog", () => {
  beforeEach(() => {
    localStorage.clear();
    useAppStore.setState({ templates, error: null, newProjectDialog: { open: false } });
  });
  afterEach(cleanup);

  it("never keeps a main language the template does not offer, even when reopened with the same template", async () => {
    scriptBridge({ default_projects_dir: () => "/home/ana/Documents/Vellora" });
    render(<NewProjectDialog />);
    localStorage.setItem(projectLanguagesKey, '{"main":"fr","others":[]}');
    await open("exercises");
    expect(checkedMain()).toContain("العربية");
    expect((screen.getByLabelText("Project name") as HTMLInputElement).value).toBe("exercise-sheet");
    await close();
    await open("exercises");
    expect(checkedMain()).toContain("العربية");
  });

  it("marks the template's required languages and explains the engine", async () => {
    scriptBridge({ default_projects_dir: () => "/tmp" });
    render(<NewProjectDialog />);
    await open("math-article");
    const english = screen.getByRole("checkbox", { name: /English/ });
    expect(english.getAttribute("aria-checked")).toBe("true");
    expect((english as HTMLButtonElement).disabled).toBe(true);
    expect(english.textContent).toContain("(used by the template)");
    expect(document.body.textContent).toContain(
      "Compiles with XeLaTeX (needed for Arabic) with polyglossia and the Amiri font. Write the other languages inside their environment (commented in the preamble): English.",
    );
  });

  it("creates with the trimmed name and remembers the location and languages", async () => {
    const bridge = creationBridge();
    render(<NewProjectDialog />);
    await open();
    fireEvent.click(screen.getByRole("radio", { name: /Français/ }));
    fireEvent.click(screen.getByRole("checkbox", { name: /العربية/ }));
    fireEvent.change(screen.getByLabelText("Project name"), { target: { value: "  memo  " } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Create project" }));
      await settle();
      await settle();
    });
    expect(bridge.argsOf("create_project")).toEqual([
      {
        options: {
          name: "memo",
          path: "/home/ana/Documents/Vellora/memo",
          template: "article",
          language: "fr",
          otherLanguages: ["ar"],
        },
      },
    ]);
    expect(localStorage.getItem(projectLocationKey)).toBe("/home/ana/Documents/Vellora");
    expect(localStorage.getItem(projectLanguagesKey)).toBe('{"main":"fr","others":["ar"]}');
    expect(useAppStore.getState().newProjectDialog.open).toBe(false);
  });

  it("closes over the created project when local storage refuses to be read or written", async () => {
    const refused = () => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    };
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(refused);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(refused);
    creationBridge();
    render(<NewProjectDialog />);
    await open();
    expect((screen.getByLabelText("Location") as HTMLInputElement).value).toBe("/home/ana/Documents/Vellora");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Create project" }));
      await settle();
      await settle();
    });
    expect(useAppStore.getState().currentProject?.name).toBe("memo");
    expect(useAppStore.getState().newProjectDialog.open).toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows a refused creation inside the dialog and keeps the error bar empty", async () => {
    scriptBridge({
      default_projects_dir: () => "/tmp",
      create_project: () => {
        throw "The folder '/tmp/my-article' already exists and is not empty";
      },
    });
    render(<NewProjectDialog />);
    await open("article");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Create project" }));
      await settle();
    });
    expect(screen.getByRole("alert").textContent).toBe("The folder '/tmp/my-article' already exists and is not empty");
    expect(useAppStore.getState().error).toBeNull();
    expect(useAppStore.getState().newProjectDialog.open).toBe(true);
    expect(localStorage.getItem(projectLocationKey)).toBeNull();
  });

  it("refuses bad names once typed and disables Create", async () => {
    scriptBridge({ default_projects_dir: () => "/tmp" });
    render(<NewProjectDialog />);
    await open("article");
    fireEvent.change(screen.getByLabelText("Project name"), { target: { value: "thesis." } });
    expect(screen.getByText("A folder name cannot end with a dot or a space")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Create project" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
