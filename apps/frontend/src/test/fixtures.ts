import type { CompileResult, DirectoryEntry, Project } from "../lib/types";

export const root = "/home/ana/Thesis";

export function project(overrides: Partial<Project> = {}): Project {
  return {
    id: "0b9c1f7e-2a34-4c1e-9a55-111111111111",
    name: "Thesis",
    path: root,
    mainFile: "main.tex",
    createdAt: "2026-12-01T09:00:00.000000Z",
    updatedAt: "2026-12-01T09:00:00.000000Z",
    lastOpenedAt: "2026-12-01T09:00:00.000000Z",
    ...overrides,
  };
}

export function entry(name: string, isDir = false, folder = root): DirectoryEntry {
  return { name, path: `${folder}/${name}`, isDir, isFile: !isDir, extension: isDir ? null : name.split(".").pop() ?? null };
}

export function result(overrides: Partial<CompileResult> = {}): CompileResult {
  return {
    success: true,
    outputPdf: `${root}/main.pdf`,
    log: "",
    errors: [],
    warnings: [],
    diagnostics: [],
    cancelled: false,
    timedOut: false,
    durationMs: 1200,
    ...overrides,
  };
}
