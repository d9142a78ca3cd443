// Which file a build compiles. A chapter brought in with \input or \include is no document of its
// own: compiled alone it fails at its first line ("Missing \begin{document}"). So the open file
// compiles itself only when it is a whole document, its \documentclass coming before any
// \begin{document}; otherwise the project's main file is compiled, and the chapter with it.
import { maskComments } from "../lib/latex/analysis/comments";
import type { Project } from "../lib/types";
import { mainFilePath } from "./paths";

const documentStart = /\\documentclass(?![A-Za-z])|\\begin\s*\{document\}/;

/** True when `text` opens a document of its own; commented-out lines do not count. */
export function isWholeDocument(text: string): boolean {
  const first = documentStart.exec(maskComments(text));
  return first !== null && first[0].startsWith("\\documentclass");
}

/** The file to compile when `openFile`, holding `openText`, is open in `project`. */
export function compileSourceFor(project: Pick<Project, "path" | "mainFile">, openFile: string, openText: string): string {
  const main = mainFilePath(project);
  return main === null || isWholeDocument(openText) ? openFile : main;
}
