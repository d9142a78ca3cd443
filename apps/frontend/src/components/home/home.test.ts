import { describe, expect, it } from "vitest";
import { formatRelativeTime, formatSize } from "../../lib/format";
import type { Template } from "../../lib/types";
import { project } from "../../test/fixtures";
import { sortCategories } from "./categories";
import { availableLanguages } from "./languages";
import { filterProjects } from "./RecentProjects";
import { categoryTabs } from "./TemplatesSection";

function template(overrides: Partial<Template> = {}): Template {
  return {
    id: "article",
    name: "Article",
    description: "",
    category: "General",
    builtin: true,
    variants: [{ language: null, requiredLanguages: [] }],
    configurableLanguages: true,
    files: [],
    path: null,
    ...overrides,
  };
}

describe("formatSize", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "2 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [1572864, "1.5 MB"],
    [26214400, "25.0 MB"],
  ])("%d bytes read %s", (bytes, text) => expect(formatSize(bytes)).toBe(text));
});

describe("formatRelativeTime", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString();
  it.each([
    [ago(59), "just now"],
    [ago(-30), "just now"], // a clock ahead of ours counts as now
    [ago(61), "1 min ago"],
    [ago(61 * 60), "1 h ago"],
    [ago(6 * 86400 + 23 * 3600), "6 d ago"],
    ["", ""],
    ["not a time", ""],
    [null, ""],
  ])("%s reads %s", (time, text) => expect(formatRelativeTime(time, now)).toBe(text));

  it("takes milliseconds and shows the local date after a week", () => {
    expect(formatRelativeTime(now - 120_000, now)).toBe("2 min ago");
    const weekAgo = now - 7 * 86400 * 1000;
    expect(formatRelativeTime(weekAgo, now)).toBe(new Date(weekAgo).toLocaleDateString());
  });
});

describe("categories", () => {
  it("orders known categories first and others beside My templates by name", () => {
    expect(sortCategories(["Zoology", "My templates", "Theses", "Homework", "General", "Presentations"])).toEqual([
      "General",
      "Theses",
      "Presentations",
      "Homework",
      "My templates",
      "Zoology",
    ]);
  });

  it("counts the built-in catalogue's tabs and always offers My templates", () => {
    const builtins = [
      ...["blank", "article", "math-article", "report"].map((id) => template({ id, category: "General" })),
      template({ id: "memoire", category: "Theses" }),
      template({ id: "book", category: "Research" }),
      ...["exercises", "lesson-plan", "lecture-notes"].map((id) => template({ id, category: "Teaching" })),
      ...["beamer", "defense"].map((id) => template({ id, category: "Presentations" })),
    ];
    expect(categoryTabs(builtins).map((t) => `${t.name} (${t.count})`)).toEqual([
      "All (11)",
      "General (4)",
      "Theses (1)",
      "Research (1)",
      "Teaching (3)",
      "Presentations (2)",
      "My templates (0)",
    ]);
    const withUser = [...builtins, template({ id: "user:hw", category: "Homework", builtin: false })];
    expect(categoryTabs(withUser).map((t) => t.name).slice(-2)).toEqual(["Homework", "My templates"]);
  });
});

describe("availableLanguages", () => {
  it.each([
    [[null], ["ar", "fr", "en"]],
    [["en", "ar"], ["ar", "en"]],
    [["ar"], ["ar"]],
    [["fr", null], ["ar", "fr", "en"]],
  ] as const)("variants %j offer %j", (languages, offered) => {
    const t = template({ variants: languages.map((language) => ({ language, requiredLanguages: [] })) });
    expect(availableLanguages(t)).toEqual(offered);
  });
});

describe("filterProjects", () => {
  const projects = [
    project({ id: "1", name: "Thesis", path: "/home/ana/Documents/Vellora/Thesis" }),
    project({ id: "2", name: "مذكرة", path: "/srv/notes" }),
  ];
  it.each([
    ["DOC", ["1"]],
    ["  ", ["1", "2"]],
    ["مذك", ["2"]],
    ["thesis", ["1"]],
    ["zzz", []],
  ])("filter %j keeps %j", (filter, ids) => {
    expect(filterProjects(projects, filter).map((p) => p.id)).toEqual(ids);
  });
});
