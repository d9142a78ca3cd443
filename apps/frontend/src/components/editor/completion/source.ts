// The completion source: what fits at the cursor of a LaTeX document.
import {
  startCompletion,
  type Completion,
  type CompletionContext,
  type CompletionResult,
  type CompletionSection,
} from "@codemirror/autocomplete";
import type { EditorView } from "@codemirror/view";
import {
  collectBibItems,
  collectDefinedCommands,
  collectDefinedEnvironments,
  collectLabels,
  documentClasses,
  hasUnmatchedEnd,
  latexCommands,
  latexEnvironments,
  latexPackages,
  scanEnvironments,
  type EnvironmentSpec,
  type LatexContext,
} from "../../../lib/latex";
import type { InstalledPackages } from "./packages";
import { latexContextAt } from "../environmentIndex";
import { templateSnippet } from "../templateSyntax";
import { displayTemplate, nameEnd } from "./templates";

export interface CompletionServices {
  installedPackages: () => Promise<InstalledPackages>;
  /** Project files relative to the current file's folder. */
  listFiles: () => Promise<string[]>;
}

interface FileArgument {
  /** Lower-case extensions offered; null offers every file. */
  extensions: readonly string[] | null;
  keepsExtension: boolean;
  list: boolean;
}

const images = ["png", "jpg", "jpeg", "pdf", "eps", "gif", "bmp", "tif", "tiff", "svg", "webp"];

export const fileArgumentCommands: Readonly<Record<string, FileArgument>> = {
  includegraphics: { extensions: images, keepsExtension: true, list: false },
  includesvg: { extensions: ["svg"], keepsExtension: false, list: false },
  input: { extensions: ["tex"], keepsExtension: false, list: false },
  include: { extensions: ["tex"], keepsExtension: false, list: false },
  subfile: { extensions: ["tex"], keepsExtension: false, list: false },
  bibliography: { extensions: ["bib"], keepsExtension: false, list: true },
  addbibresource: { extensions: ["bib"], keepsExtension: true, list: false },
  includepdf: { extensions: ["pdf"], keepsExtension: true, list: false },
  lstinputlisting: { extensions: null, keepsExtension: true, list: false },
  verbatiminput: { extensions: null, keepsExtension: true, list: false },
};

const labelCommands = new Set(["ref", "eqref", "pageref", "autoref", "cref", "Cref", "nameref"]);
const citeCommands = new Set(["cite", "citep", "citet", "nocite", "parencite", "textcite", "autocite"]);
// Accepting these opens the list of their argument at once.
const reopenAfter = new Set([
  "begin", "end", "usepackage", "documentclass", "ref", "eqref", "pageref", "cite",
  "includegraphics", "input", "include", "bibliography",
]);

const section = {
  open: { name: "Open environments", rank: 0 },
  math: { name: "Mathematics", rank: 1 },
  mathInMath: { name: "Mathematics", rank: -1 },
  text: { name: "Text & document", rank: 2 },
  floats: { name: "Tables & figures", rank: 3 },
  defined: { name: "Defined in this document", rank: 4 },
  other: { name: "Other environments", rank: 5 },
} satisfies Record<string, CompletionSection>;

const argumentPattern = /\\([a-zA-Z]+)\*?\s*(?:\[[^\]\n]*\])?\s*\{([^{}\n]*)$/;
const commandPattern = /\\[a-zA-Z@]*$/;
const environmentName = /^[\w*@-]*$/;
const packageName = /^[\w-]*$/;
const key = /^[^,{}\s]*$/;
const filePath = /^[^{},]*$/;

const clampBoost = (boost: number) => Math.max(-99, Math.min(99, boost));

/** Whether the backslash at `index` of `text` is itself escaped (odd run of backslashes before it). */
function escaped(text: string, index: number): boolean {
  let run = 0;
  while (index - run - 1 >= 0 && text[index - run - 1] === "\\") run++;
  return run % 2 === 1;
}

const withPackage = (text: string, pkg: string | undefined) => (pkg === undefined ? text : `${text}\n\nPackage: ${pkg}`);

export function latexCompletionSource(services: CompletionServices) {
  return async (context: CompletionContext): Promise<CompletionResult | null> => {
    const { state, pos } = context;
    const line = state.doc.lineAt(pos);
    const before = line.text.slice(0, pos - line.from);
    const argument = argumentPattern.exec(before);
    const inArgument = argument !== null && !escaped(before, argument.index);
    const typed = inArgument ? null : commandPattern.exec(before);
    // Plain letters, the bulk of typing, are answered from the line alone; the rest of the
    // document is read only where a command or an argument is being written.
    if (!inArgument && (typed === null || escaped(before, typed.index))) return null;
    const latex = latexContextAt(state, pos);
    if (latex.inComment) return null;
    const doc = state.doc.toString();

    if (argument !== null && inArgument) {
      const [, command, text] = argument;
      if (latex.verbatim !== null && command !== "end") return null;
      const at: ArgumentPlace = {
        doc,
        pos,
        latex,
        command,
        text,
        start: pos - text.length,
        commandStart: line.from + argument.index,
      };
      return argumentCompletions(at, services);
    }

    if (typed === null) return null;
    const from = line.from + typed.index;
    if (latex.verbatim !== null) {
      const close = `\\end{${latex.verbatim}}`;
      return {
        from,
        options: [{ label: close, apply: close, detail: "Close the verbatim block" }],
        validFor: /^\\[a-zA-Z]*$/,
      };
    }
    return { from, options: commandOptions(doc, latex), validFor: /^\\[a-zA-Z@]*$/ };
  };
}

function commandOptions(doc: string, latex: LatexContext): Completion[] {
  const options: Completion[] = [];
  const offered = new Set<string>();
  const regionKnown = latex.region !== "unknown";
  for (const spec of latexCommands) {
    const mode = spec.mode ?? "text";
    if ((latex.inMath && mode === "text") || (!latex.inMath && mode === "math")) continue;
    if (spec.where !== undefined && regionKnown && spec.where !== latex.region) continue;
    if (spec.requires === "list" && !latex.inList) continue;
    if (spec.requires === "tabular" && !latex.inTabular) continue;
    offered.add(spec.name);
    options.push({
      label: "\\" + spec.name,
      detail: spec.detail,
      info: withPackage("\\" + displayTemplate(spec.template), spec.package),
      boost: clampBoost((spec.boost ?? 0) + (latex.inMath && mode === "math" ? 20 : 0)),
      apply: applyCommand(spec.name, spec.template),
    });
  }
  for (const defined of collectDefinedCommands(doc)) {
    if (offered.has(defined.name) || (defined.math && !latex.inMath)) continue;
    const template = defined.name + "{${}}".repeat(defined.args);
    options.push({
      label: "\\" + defined.name,
      detail: "Defined in this document",
      info: "\\" + displayTemplate(template),
      apply: applyCommand(defined.name, template),
    });
  }
  return options;
}

function applyCommand(name: string, template: string) {
  const insertTemplate = templateSnippet("\\" + template);
  return (view: EditorView, completion: Completion, from: number, to: number) => {
    const next = view.state.doc.sliceString(to, to + 1);
    if (next === "{" || next === "[") {
      const insert = "\\" + name;
      view.dispatch({
        changes: { from, to, insert },
        selection: { anchor: from + insert.length },
        userEvent: "input.complete",
      });
      return;
    }
    insertTemplate(view, completion, from, to);
    if (reopenAfter.has(name)) startCompletion(view);
  };
}

interface ArgumentPlace {
  doc: string;
  pos: number;
  latex: LatexContext;
  command: string;
  /** Argument text typed before the cursor. */
  text: string;
  /** Position right after the opening brace. */
  start: number;
  /** Position of the command's backslash. */
  commandStart: number;
}

async function argumentCompletions(at: ArgumentPlace, services: CompletionServices): Promise<CompletionResult | null> {
  const { command } = at;
  if (command === "begin") return environmentNames(at);
  if (command === "end") return closingNames(at);
  if (command === "usepackage" || command === "RequirePackage") return packages(at, await services.installedPackages());
  if (command === "documentclass") {
    return {
      from: at.start,
      options: documentClasses.map((c) => ({ label: c.name, detail: c.detail })),
      validFor: packageName,
    };
  }
  if (labelCommands.has(command)) return keys(at, collectLabels(at.doc));
  if (citeCommands.has(command)) return keys(at, collectBibItems(at.doc));
  const fileArgument = fileArgumentCommands[command];
  if (fileArgument !== undefined) {
    let paths: string[];
    try {
      paths = await services.listFiles();
    } catch {
      return null;
    }
    return files(at, fileArgument, paths);
  }
  return null;
}

function environmentSection(category: EnvironmentSpec["category"], inMath: boolean): CompletionSection {
  if (category === "math-display" || category === "math-inner") return inMath ? section.mathInMath : section.math;
  if (category === "float" || category === "tabular") return section.floats;
  return section.text;
}

/** "\begin{name}" + args, the body lines and "\end{name}", as a template. */
export function environmentTemplate(spec: Pick<EnvironmentSpec, "name" | "args" | "body">): string {
  const opening = `\\begin{${spec.name}}${spec.args ?? ""}`;
  return `${opening}\n${spec.body ?? "\t${}"}\n\\end{${spec.name}}`;
}

function environmentNames(at: ArgumentPlace): CompletionResult {
  const { latex } = at;
  const options: Completion[] = [];
  const apply = (spec: Pick<EnvironmentSpec, "name" | "args" | "body">) => (view: EditorView, completion: Completion) => {
    const doc = view.state.doc.toString();
    const from = at.commandStart;
    const to = nameEnd(doc, at.start);
    const opening = `\\begin{${spec.name}}${spec.args ?? ""}`;
    // A closing line already waits further down: insert only the opening.
    const template = hasUnmatchedEnd(doc, spec.name, from, to) ? opening + "${}" : environmentTemplate(spec);
    templateSnippet(template)(view, completion, from, to);
  };
  for (const spec of latexEnvironments) {
    if ((spec.category === "math-inner") !== latex.inMath) continue;
    options.push({
      label: spec.name,
      detail: spec.detail,
      info: withPackage(displayTemplate(environmentTemplate(spec)), spec.package),
      section: environmentSection(spec.category, latex.inMath),
      boost: spec.category === "list" && latex.inList ? 2 : 0,
      apply: apply(spec),
    });
  }
  const catalogued = new Set(latexEnvironments.map((e) => e.name));
  // The document's own environments count as text environments: not offered inside math.
  for (const name of latex.inMath ? [] : collectDefinedEnvironments(at.doc)) {
    if (catalogued.has(name)) continue;
    options.push({
      label: name,
      detail: "Defined in this document",
      info: displayTemplate(environmentTemplate({ name })),
      section: section.defined,
      apply: apply({ name }),
    });
  }
  return { from: at.start, options, validFor: environmentName };
}

function closingNames(at: ArgumentPlace): CompletionResult {
  const { latex, doc } = at;
  const apply = (name: string) => (view: EditorView) => {
    const to = nameEnd(view.state.doc.toString(), at.start);
    const insert = name + "}";
    view.dispatch({
      changes: { from: at.start, to, insert },
      selection: { anchor: at.start + insert.length },
      userEvent: "input.complete",
    });
  };
  const open = [...latex.openEnvironments].reverse();
  if (open.length === 0 && latex.verbatim === null) {
    return {
      from: at.start,
      options: latexEnvironments.map((spec) => ({
        label: spec.name,
        detail: spec.detail,
        section: section.other,
        boost: -10,
        apply: apply(spec.name),
      })),
      validFor: environmentName,
    };
  }
  // Without this \end, which of the open environments does the rest of the document still leave open?
  const to = nameEnd(doc, at.start);
  const rest = scanEnvironments(doc.slice(0, at.commandStart) + " ".repeat(to - at.commandStart) + doc.slice(to));
  const stillOpen = new Set(rest.stack.map((env) => env.from));
  const options = open.map((env, index): Completion => {
    const isOpen = stillOpen.has(env.from);
    return {
      label: env.name,
      detail: isOpen ? (index === 0 ? "innermost open environment" : "open environment") : "already closed further down",
      section: section.open,
      boost: clampBoost(isOpen ? 99 - index : -50 - index),
      apply: apply(env.name),
    };
  });
  return { from: at.start, options, validFor: environmentName };
}

const loadedPackagesPattern = /\\(?:usepackage|RequirePackage)\s*(?:\[[^\]]*\])?\s*\{([^}]*)\}/g;

function packages(at: ArgumentPlace, installed: InstalledPackages): CompletionResult {
  const loaded = new Set<string>();
  for (const match of at.doc.matchAll(loadedPackagesPattern)) {
    for (const name of match[1].split(",")) loaded.add(name.trim());
  }
  const options = latexPackages.map((spec): Completion => {
    const isLoaded = loaded.has(spec.name);
    const notes: string[] = [];
    if (isLoaded) notes.push("already loaded");
    if (installed !== null) notes.push(installed.has(spec.name) ? "installed" : "not found by the TeX distribution");
    const option: Completion = {
      label: spec.name,
      info: installed === null ? `${spec.detail}\n\nInstallation not verified.` : spec.detail,
      boost: isLoaded ? -20 : installed?.has(spec.name) ? 1 : 0,
    };
    if (notes.length > 0) option.detail = notes.join(" · ");
    return option;
  });
  const separator = Math.max(at.text.lastIndexOf(","), at.text.lastIndexOf(" "));
  return { from: at.start + separator + 1, options, validFor: packageName };
}

function keys(at: ArgumentPlace, names: string[]): CompletionResult | null {
  if (names.length === 0) return null;
  return {
    from: at.start + at.text.lastIndexOf(",") + 1,
    options: names.map((label) => ({ label })),
    validFor: key,
  };
}

/** Extension of a path's file name, lower-cased, or null (none, or a leading-dot name). */
function extensionOf(path: string): string | null {
  const dot = path.lastIndexOf(".");
  const slash = path.lastIndexOf("/");
  if (dot <= slash + 1) return null;
  return path.slice(dot + 1).toLowerCase();
}

function files(at: ArgumentPlace, argument: FileArgument, paths: string[]): CompletionResult | null {
  const lowerPaths = new Set(paths.map((p) => p.toLowerCase()));
  const options: Completion[] = [];
  for (const path of paths) {
    const extension = extensionOf(path);
    if (argument.extensions !== null && (extension === null || !argument.extensions.includes(extension))) continue;
    // A PDF compiled from a .tex file beside it is an output, not an input.
    if (extension === "pdf" && lowerPaths.has(path.slice(0, -3).toLowerCase() + "tex")) continue;
    const dropped = argument.keepsExtension ? null : extension;
    const option: Completion = {
      label: dropped === null ? path : path.slice(0, -(dropped.length + 1)),
      boost: !path.includes("/") ? 1 : path.startsWith("../") ? -2 : 0,
    };
    if (dropped !== null) option.detail = "." + dropped;
    options.push(option);
  }
  if (options.length === 0) return null;
  let from = at.start;
  if (argument.list) {
    const comma = at.text.lastIndexOf(",");
    if (comma >= 0) from = at.start + comma + 1 + /^\s*/.exec(at.text.slice(comma + 1))![0].length;
  }
  return { from, options, validFor: filePath };
}
