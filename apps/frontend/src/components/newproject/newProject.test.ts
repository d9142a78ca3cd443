import { describe, expect, it } from "vitest";
import type { Template } from "../../lib/types";
import {
  defaultProjectName,
  engineForLanguages,
  joinLocation,
  nameProblem,
  projectLanguagesKey,
  readStoredLanguages,
  storeCreation,
  variantFor,
} from "./newProject";

const template = (id: string, name = id, variants: Template["variants"] = []): Template => ({
  id,
  name,
  description: "",
  category: "General",
  builtin: !id.startsWith("user:"),
  variants,
  configurableLanguages: true,
  files: [],
  path: null,
});

describe("defaultProjectName", () => {
  it.each([
    ["memoire", "Mémoire", "my-thesis"],
    ["defense", "Soutenance", "defense-slides"],
    ["user:x", '  My <Big>  "Report" ', "my-big-report"],
    ["user:y", "a:b/c", "abc"],
    ["user:z", "<>:?*", "my-document"],
  ])("%s (%j) proposes %s", (id, name, proposed) => {
    expect(defaultProjectName(template(id, name))).toBe(proposed);
  });
  it("proposes my-document without a template", () => expect(defaultProjectName(undefined)).toBe("my-document"));
});

describe("nameProblem", () => {
  const forbidden = 'A folder name cannot contain < > : " / \\ | ? *';
  it.each([
    ["", "Enter a project name"],
    ["a:b", forbidden],
    ["tab\there", forbidden],
    ["thesis.", "A folder name cannot end with a dot or a space"],
    ["مذكرة التخرج", null],
    ["thesis-2026", null],
  ])("%j: %s", (name, problem) => expect(nameProblem(name)).toBe(problem));
});

describe("joinLocation", () => {
  it.each([
    ["C:\\Users\\me\\Documents\\Vellora\\", "thesis", "C:\\Users\\me\\Documents\\Vellora\\thesis"],
    ["D:", "thesis", "D:\\thesis"],
    ["C:/Users/me/", "thesis", "C:/Users/me/thesis"],
    ["", "a", "a"],
  ])("on Windows %s + %s = %s", (location, name, joined) => expect(joinLocation(location, name, "\\")).toBe(joined));

  // On Linux a backslash is part of a folder's name: the project goes inside that folder.
  it.each([
    ["/home/me/", "thesis", "/home/me/thesis"],
    ["/home/me//", "a", "/home/me/a"],
    ["/home/me/a\\b", "thesis", "/home/me/a\\b/thesis"],
    ["/home/me/a\\", "thesis", "/home/me/a\\/thesis"],
    ["/", "thesis", "/thesis"],
    ["", "a", "a"],
  ])("on Linux %s + %s = %s", (location, name, joined) => expect(joinLocation(location, name, "/")).toBe(joined));

  it("joins with this system's separator by default", () =>
    expect(joinLocation("/home/me/a\\b", "thesis")).toBe("/home/me/a\\b/thesis"));
});

describe("stored languages", () => {
  const storageWith = (value: string | null) => ({ getItem: () => value });
  it.each([
    ['{"main":"fr","others":["ar"]}', { main: "fr", others: ["ar"] }],
    ['{"main":"de","others":[]}', { main: "ar", others: [] }],
    ['{"main":"en"}', { main: "ar", others: [] }],
    ["not json", { main: "ar", others: [] }],
    [null, { main: "ar", others: [] }],
  ])("%s reads as %j", (text, languages) => expect(readStoredLanguages(storageWith(text))).toEqual(languages));

  it("writes the compact form with main first", () => {
    const written: Record<string, string> = {};
    storeCreation("/home/me/", { main: "ar", others: ["fr"] }, { setItem: (k, v) => (written[k] = v) });
    expect(written[projectLanguagesKey]).toBe('{"main":"ar","others":["fr"]}');
    expect(written["vellora.projectLocation"]).toBe("/home/me/");
  });
});

describe("variants and engines", () => {
  const mathArticle = template("math-article", "Math", [
    { language: "ar", requiredLanguages: ["en"] },
    { language: "fr", requiredLanguages: [] },
    { language: "en", requiredLanguages: [] },
  ]);
  it("takes the language's own variant, else one for any language, else the first", () => {
    expect(variantFor(mathArticle, "ar")?.requiredLanguages).toEqual(["en"]);
    const anyLanguage = template("t", "t", [
      { language: "fr", requiredLanguages: [] },
      { language: null, requiredLanguages: ["fr"] },
    ]);
    expect(variantFor(anyLanguage, "en")?.requiredLanguages).toEqual(["fr"]);
    expect(variantFor(template("u", "u", [{ language: "fr", requiredLanguages: [] }]), "ar")?.language).toBe("fr");
  });
  it.each([
    [["fr"], "pdflatex"],
    [["fr", "ar"], "xelatex"],
    [["en", "fr"], "pdflatex"],
  ] as const)("%j compiles with %s", (used, engine) => expect(engineForLanguages(used)).toBe(engine));
});
