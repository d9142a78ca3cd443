// The New project dialog's rules: proposed names, name checks, where the folder goes, the
// languages remembered from the last creation and the engine they need.
import { pathSeparator } from "../../lib/platform";
import type { Language, Template, TemplateVariant } from "../../lib/types";

const defaultNames: Record<string, string> = {
  blank: "my-document",
  article: "my-article",
  report: "my-report",
  book: "my-book",
  memoire: "my-thesis",
  "math-article": "my-paper",
  exercises: "exercise-sheet",
  "lesson-plan": "lesson-plan",
  "lecture-notes": "lecture-notes",
  defense: "defense-slides",
  beamer: "my-presentation",
};

/** A folder name to propose for a new project from this template. */
export function defaultProjectName(template: Template | undefined): string {
  if (!template) return "my-document";
  const known = defaultNames[template.id];
  if (known) return known;
  const name = template.name
    .replace(/[<>:"/\\|?*]+/g, "")
    .trim()
    .replace(/\s+/g, "-")
    .toLowerCase();
  return name === "" ? "my-document" : name;
}

// eslint-disable-next-line no-control-regex
const forbiddenNameCharacters = /[<>:"/\\|?*\u0000-\u001f]/;

/** Why a (trimmed) project name cannot be a folder name, or null when it can. */
export function nameProblem(trimmedName: string): string | null {
  if (trimmedName === "") return "Enter a project name";
  if (forbiddenNameCharacters.test(trimmedName)) return 'A folder name cannot contain < > : " / \\ | ? *';
  if (trimmedName.endsWith(".") || trimmedName.endsWith(" ")) return "A folder name cannot end with a dot or a space";
  return null;
}

/**
 * The project folder: the location joined with the name. On Windows, which takes either
 * separator, by the one the location uses; elsewhere a backslash is a character of a name, and only
 * "/" separates.
 */
export function joinLocation(location: string, name: string, separator = pathSeparator): string {
  if (location === "") return name;
  if (separator === "/") return location.replace(/\/+$/, "") + "/" + name;
  const own = location.includes("\\") || !location.includes("/") ? "\\" : "/";
  return location.replace(/[\\/]+$/, "") + own + name;
}

export const projectLocationKey = "vellora.projectLocation";
export const projectLanguagesKey = "vellora.projectLanguages";

export interface StoredLanguages {
  main: Language;
  others: Language[];
}

export function readStoredLanguages(storage: Pick<Storage, "getItem"> = localStorage): StoredLanguages {
  try {
    const value: unknown = JSON.parse(storage.getItem(projectLanguagesKey) ?? "");
    if (typeof value === "object" && value !== null) {
      const { main, others } = value as { main?: unknown; others?: unknown };
      if ((main === "ar" || main === "fr" || main === "en") && Array.isArray(others)) {
        return { main, others: others as Language[] };
      }
    }
  } catch {
    // Unreadable: the defaults below.
  }
  return { main: "ar", others: [] };
}

/** Remembers the choices of a creation; storage that is full or switched off remembers nothing. */
export function storeCreation(location: string, languages: StoredLanguages, storage: Pick<Storage, "setItem"> = localStorage) {
  try {
    storage.setItem(projectLocationKey, location);
    storage.setItem(projectLanguagesKey, JSON.stringify({ main: languages.main, others: languages.others }));
  } catch {
    // Only a convenience for next time: the project itself is created.
  }
}

/** The parent folder stored by the last creation, or "" when there is none or storage cannot be read. */
export function readStoredLocation(storage: Pick<Storage, "getItem"> = localStorage): string {
  try {
    return storage.getItem(projectLocationKey) ?? "";
  } catch {
    return "";
  }
}

/** The variant for a main language: its own, else one for any language, else the first. */
export function variantFor(template: Template | undefined, main: Language): TemplateVariant | undefined {
  if (!template) return undefined;
  return (
    template.variants.find((variant) => variant.language === main) ??
    template.variants.find((variant) => variant.language === null) ??
    template.variants[0]
  );
}

/** Arabic needs XeLaTeX; the other languages compile with pdfLaTeX. */
export function engineForLanguages(used: readonly Language[]): "xelatex" | "pdflatex" {
  return used.includes("ar") ? "xelatex" : "pdflatex";
}
