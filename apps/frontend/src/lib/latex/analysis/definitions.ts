// Names that a document defines: labels, bibliography keys, commands, environments.
import { maskComments } from "./comments";

export interface DefinedCommand {
  /** Without the backslash. */
  name: string;
  /** Declared argument count, 0-9. */
  args: number;
  /** Only \DeclareMathOperator definitions are math-only. */
  math: boolean;
}

/** Distinct, non-empty, trimmed first groups of `pattern`'s matches, in order of first appearance. */
function distinctGroups(text: string, patterns: RegExp[]): string[] {
  const seen = new Set<string>();
  for (const pattern of patterns) {
    for (const match of text.matchAll(pattern)) {
      const value = match[1].trim();
      if (value !== "") seen.add(value);
    }
  }
  return [...seen];
}

export function collectLabels(doc: string): string[] {
  return distinctGroups(maskComments(doc), [/\\label\s*\{([^{}\n]+)\}/g]);
}

export function collectBibItems(doc: string): string[] {
  return distinctGroups(maskComments(doc), [/\\bibitem\s*(?:\[[^\]]*\])?\s*\{([^{}\n]+)\}/g]);
}

export function collectDefinedEnvironments(doc: string): string[] {
  return distinctGroups(maskComments(doc), [/\\newenvironment\s*\{([^{}\n]+)\}/g, /\\newtheorem\s*\{([^{}\n]+)\}/g]);
}

const commandDefinition =
  /\\(newcommand|renewcommand|providecommand|DeclareMathOperator)\*?\s*\{?\s*\\([a-zA-Z@]+)\s*\}?\s*(?:\[(\d)\])?/g;
const plainDefinition = /\\def\s*\\([a-zA-Z@]+)/g;

export function collectDefinedCommands(doc: string): DefinedCommand[] {
  const masked = maskComments(doc);
  // Map order is first insertion, so a redefinition keeps its first place.
  const found = new Map<string, DefinedCommand>();
  for (const match of masked.matchAll(commandDefinition)) {
    const name = match[2];
    found.set(name, { name, args: match[3] === undefined ? 0 : Number(match[3]), math: match[1] === "DeclareMathOperator" });
  }
  for (const match of masked.matchAll(plainDefinition)) {
    if (!found.has(match[1])) found.set(match[1], { name: match[1], args: 0, math: false });
  }
  return [...found.values()];
}
