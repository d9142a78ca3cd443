import { describe, expect, it, vi } from "vitest";
import { CompletionContext, type Completion, type CompletionResult } from "@codemirror/autocomplete";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { environmentIndex } from "../environmentIndex";
import { latexCompletionSource, type CompletionServices } from "./source";
import { cachedFileLister, fileListerInput, filesRelativeToCompiled, relativeToFolder } from "./files";
import { onceInstalledPackages } from "./packages";
import { displayTemplate } from "./templates";
import type { Project } from "../../../lib/types";

const body = (text: string) => `\\documentclass{article}\n\\begin{document}\n${text}\n\\end{document}\n`;

function at(marked: string): [string, number] {
  const pos = marked.indexOf("|");
  return [marked.slice(0, pos) + marked.slice(pos + 1), pos];
}

const services = (over: Partial<CompletionServices> = {}): CompletionServices => ({
  installedPackages: async () => new Set(["amsmath", "geometry"]),
  listFiles: async () => [],
  ...over,
});

async function complete(marked: string, over?: Partial<CompletionServices>): Promise<CompletionResult | null> {
  const [doc, pos] = at(marked);
  // With the index the editor keeps, as in the program.
  const state = EditorState.create({ doc, selection: { anchor: pos }, extensions: environmentIndex });
  return latexCompletionSource(services(over))(new CompletionContext(state, pos, false));
}

const labels = (result: CompletionResult | null) => result?.options.map((o) => o.label) ?? null;
const option = (result: CompletionResult | null, label: string) => result?.options.find((o) => o.label === label);

/** Applies an option in a real view and answers the document with "|" at the cursor. */
async function accept(marked: string, label: string, over?: Partial<CompletionServices>): Promise<string> {
  const result = await complete(marked, over);
  const chosen = option(result, label)!;
  const [doc, pos] = at(marked);
  const view = new EditorView({ state: EditorState.create({ doc, selection: { anchor: pos } }), parent: document.body });
  try {
    const apply = chosen.apply as (view: EditorView, c: Completion, from: number, to: number) => void;
    apply(view, chosen, result!.from, pos);
    const text = view.state.doc.toString();
    const head = view.state.selection.main.head;
    return text.slice(0, head) + "|" + text.slice(head);
  } finally {
    view.destroy();
  }
}

describe("command names", () => {
  it.each([
    ["in the body", body("\\sec|"), { has: ["\\section", "\\subsection"], not: ["\\documentclass", "\\frac"] }],
    ["in the preamble", "\\documentclass{article}\n\\s|\n\\begin{document}\n\\end{document}", {
      has: ["\\setmainfont", "\\usepackage"],
      not: ["\\section", "\\maketitle"],
    }],
    ["without \\begin{document}", "\\s|", { has: ["\\section", "\\setmainfont", "\\usepackage"], not: [] }],
    ["in math", body("$\\f|$"), { has: ["\\frac", "\\forall", "\\ldots", "\\label"], not: ["\\footnote", "\\textbf"] }],
    ["outside lists and tables", body("\\|"), { has: ["\\textbf"], not: ["\\item", "\\hline", "\\frac"] }],
    ["in a list", body("\\begin{itemize}\n\\|"), { has: ["\\item"], not: ["\\hline"] }],
    ["in a table", body("\\begin{tabular}{c}\n\\|"), { has: ["\\hline", "\\toprule"], not: ["\\item"] }],
  ])("%s", async (_, marked, { has, not }) => {
    const result = await complete(marked);
    for (const name of has) expect(labels(result), name).toContain(name);
    for (const name of not) expect(labels(result), name).not.toContain(name);
  });

  it("starts at the backslash and boosts math commands inside math", async () => {
    const [doc] = at(body("$x + \\fr|$"));
    const result = await complete(body("$x + \\fr|$"));
    expect(result!.from).toBe(doc.indexOf("\\fr"));
    expect(result!.validFor).toEqual(/^\\[a-zA-Z@]*$/);
    expect(option(result, "\\frac")?.boost).toBe(24);
    expect(option(result, "\\label")?.boost).toBe(2);
    expect(option(result, "\\frac")?.info).toBe("\\frac{num}{den}");
    expect(option(result, "\\includegraphics")).toBeUndefined();
    const text = await complete(body("\\incl|"));
    expect(option(text, "\\includegraphics")?.info).toBe("\\includegraphics[width=0.8\\textwidth]{…}\n\nPackage: graphicx");
  });

  it.each([
    ["an escaped backslash", body("\\\\sec|")],
    ["a comment", body("% \\sec|")],
    ["plain text", body("sec|")],
    ["the argument of a command without argument completion", body("$\\frac{\\al|")],
  ])("offers nothing after %s", async (_, marked) => {
    expect(await complete(marked)).toBeNull();
  });

  it("adds the document's own commands after the catalogue", async () => {
    const doc =
      "\\newcommand{\\vect}[2]{} \\DeclareMathOperator{\\Tr}{Tr} \\newcommand{\\section}{}\n\\begin{document}\n";
    const text = await complete(doc + "\\|");
    expect(option(text, "\\vect")).toMatchObject({ detail: "Defined in this document", info: "\\vect{…}{…}" });
    expect(option(text, "\\Tr")).toBeUndefined();
    expect(labels(text)!.filter((l) => l === "\\section")).toHaveLength(1);
    expect(option(await complete(doc + "$\\|"), "\\Tr")).toBeDefined();
  });

  it("inside a verbatim block offers only its closing line", async () => {
    const result = await complete(body("\\begin{lstlisting}\n\\e|"));
    expect(result!.options).toEqual([
      { label: "\\end{lstlisting}", apply: "\\end{lstlisting}", detail: "Close the verbatim block" },
    ]);
    expect(await complete(body("\\begin{verbatim}\n\\cite{|"))).toBeNull();
  });
});

describe("accepting a command", () => {
  it.each([
    ["keeps an existing brace", body("\\textb|{x}"), "\\textbf", body("\\textbf|{x}")],
    ["inserts the template", body("\\textb|"), "\\textbf", body("\\textbf{|}")],
    ["leaves the cursor after \\item", body("\\begin{itemize}\n\\it|"), "\\item", body("\\begin{itemize}\n\\item |")],
    // A field keeps the text it holds, digits included.
    ["keeps a field that holds a number", body("\\begin{tabular}{cc}\n\\multic|"), "\\multicolumn",
      body("\\begin{tabular}{cc}\n\\multicolumn{2|}{c}{}")],
    ["keeps a range field", body("\\begin{tabular}{cc}\n\\cli|"), "\\cline", body("\\begin{tabular}{cc}\n\\cline{1-2|}")],
  ])("%s", async (_, marked, label, expected) => {
    expect(await accept(marked, label)).toBe(expected);
  });
});

describe("environment names", () => {
  it("offer text environments outside math and inner ones inside", async () => {
    const text = await complete(body("\\begin{|"));
    expect(labels(text)).toContain("itemize");
    expect(labels(text)).not.toContain("pmatrix");
    expect(option(text, "equation")?.section).toEqual({ name: "Mathematics", rank: 1 });
    expect(option(text, "table")?.section).toEqual({ name: "Tables & figures", rank: 3 });
    const math = await complete(body("\\begin{equation}\n\\begin{p|"));
    expect(labels(math)).toEqual(["cases", "split", "aligned", "matrix", "pmatrix", "bmatrix", "vmatrix", "array"]);
    expect(option(math, "pmatrix")?.section).toEqual({ name: "Mathematics", rank: -1 });
    const list = await complete(body("\\begin{itemize}\n\\item \\begin{|"));
    expect(option(list, "enumerate")?.boost).toBe(2);
  });

  it("offer the document's own environments once", async () => {
    const result = await complete("\\newtheorem{lemma}{Lemma}\\newenvironment{center}{}{}\n\\begin{document}\\begin{|");
    expect(option(result, "lemma")).toMatchObject({
      detail: "Defined in this document",
      section: { name: "Defined in this document", rank: 4 },
    });
    expect(labels(result)!.filter((l) => l === "center")).toHaveLength(1);
    const math = await complete("\\newtheorem{lemma}{Lemma}\n\\begin{document}$\\begin{|");
    expect(option(math, "lemma")).toBeUndefined();
  });

  it.each([
    ["the whole block", body("\\begin{ite|"), "itemize", body("\\begin{itemize}\n  \\item |\n\\end{itemize}")],
    ["over the rest of the name", body("\\begin{ite|mize}"), "itemize", body("\\begin{itemize}\n  \\item |\n\\end{itemize}")],
    [
      "only the opening when a closing line waits",
      body("\\begin{ite|\n\\item a\n\\end{itemize}"),
      "itemize",
      body("\\begin{itemize}|\n\\item a\n\\end{itemize}"),
    ],
  ])("inserts %s", async (_, marked, label, expected) => {
    expect(await accept(marked, label)).toBe(expected);
  });
});

describe("closing names", () => {
  it("rank the open environments innermost first and closed ones last", async () => {
    const result = await complete("\\begin{figure}\n\\begin{center}\n\\begin{minipage}{1cm}\n\\end{|\n\\end{minipage}");
    expect(result!.options.map((o) => [o.label, o.detail, o.boost])).toEqual([
      ["minipage", "already closed further down", -50],
      ["center", "open environment", 98],
      ["figure", "open environment", 97],
    ]);
    const plain = await complete("\\begin{figure}\n\\begin{center}\n\\end{|");
    expect(plain!.options.map((o) => [o.label, o.detail, o.boost])).toEqual([
      ["center", "innermost open environment", 99],
      ["figure", "open environment", 98],
    ]);
  });

  it("offer every catalogue environment when nothing is open", async () => {
    const result = await complete("\\end{|");
    expect(result!.options).toHaveLength(35);
    expect(result!.options[0]).toMatchObject({ label: "equation", boost: -10, section: { name: "Other environments" } });
  });

  it("replace the name under the cursor and its brace", async () => {
    expect(await accept(body("\\begin{center}\n\\end{ce|nt}"), "center")).toBe(
      body("\\begin{center}\n\\end{center}|"),
    );
  });
});

describe("packages", () => {
  it("complete one name of a list and mark loaded and installed ones", async () => {
    const marked = "% \\usepackage{hyperref}\n\\usepackage[a4]{geometry}\n\\usepackage{amsmath, geo|}";
    const result = await complete(marked);
    expect(result!.from).toBe(at(marked)[1] - 3);
    expect(option(result, "geometry")).toMatchObject({ detail: "already loaded · installed", boost: -20 });
    expect(option(result, "hyperref")).toMatchObject({
      detail: "already loaded · not found by the TeX distribution",
      boost: -20,
    });
    expect(option(result, "amsmath")).toMatchObject({ detail: "already loaded · installed" });
    expect(option(result, "tikz")).toMatchObject({ detail: "not found by the TeX distribution", boost: 0 });
  });

  it("say when installation could not be verified", async () => {
    const result = await complete("\\usepackage{|}", { installedPackages: async () => null });
    expect(option(result, "tikz")).toEqual({
      label: "tikz",
      info: "Graphics drawing\n\nInstallation not verified.",
      boost: 0,
    });
  });

  it("ask the TeX distribution once, with every catalogue name, and remember a failure", async () => {
    const check = vi.fn().mockRejectedValueOnce(new Error("no kpsewhich")).mockResolvedValue(["amsmath"]);
    const installed = onceInstalledPackages(check);
    expect(await installed()).toBeNull();
    expect(await installed()).toBeNull();
    expect(check).toHaveBeenCalledTimes(1);
    expect(check.mock.calls[0][0]).toHaveLength(37);
  });

  it("offer the document classes", async () => {
    const result = await complete("\\documentclass[12pt]{|}");
    expect(result!.options[0]).toEqual({ label: "article", detail: "Articles, short reports" });
    expect(result!.options).toHaveLength(11);
  });
});

describe("labels and citation keys", () => {
  const doc = "\\label{sec:intro}\n\\label{eq:1}\n\\bibitem{knuth}\\bibitem{lamport}\n";

  it.each([
    ["\\ref{|", ["sec:intro", "eq:1"], 0],
    ["\\eqref{e|", ["sec:intro", "eq:1"], 1],
    ["\\cite{knuth,la|", ["knuth", "lamport"], 2],
    ["\\cite{knuth, la|", ["knuth", "lamport"], 3],
  ])("%s", async (tail, expected, typed) => {
    const result = await complete(doc + tail);
    expect(labels(result)).toEqual(expected);
    expect(result!.from).toBe(doc.length + tail.length - 1 - typed);
    // A space typed before the key leaves the pattern, so nothing matches it.
    const typedText = tail.slice(tail.length - 1 - typed, -1);
    expect((result!.validFor as RegExp).test(typedText)).toBe(!typedText.includes(" "));
  });

  it("offer nothing when the document has none", async () => {
    expect(await complete("\\ref{|")).toBeNull();
  });
});

describe("files", () => {
  const project = [
    "main.tex",
    "main.pdf",
    "chapters/intro.tex",
    "chapters/fig.png",
    "chapters/other.pdf",
    "images/logo.png",
    "images/.hidden",
    "refs.bib",
    "more.bib",
  ];
  const fromIntro = filesRelativeToCompiled(project, "C:\\Projects\\Thesis\\", "C:/projects/thesis/Chapters/intro.tex");
  const listFiles = async () => fromIntro;

  it("are relative to the current file's folder", () => {
    expect(fromIntro).toEqual([
      "../main.tex",
      "../main.pdf",
      "fig.png",
      "other.pdf",
      "../images/logo.png",
      "../images/.hidden",
      "../refs.bib",
      "../more.bib",
    ]);
    expect(relativeToFolder("a/b/c.tex", "a/x/y")).toBe("../../b/c.tex");
    expect(relativeToFolder("a/a", "a")).toBe("a");
  });

  it.each([
    ["\\includegraphics[width=3cm]{|", [["fig.png", undefined, 1], ["other.pdf", undefined, 1], ["../images/logo.png", undefined, -2]]],
    ["\\input{|", [["../main", ".tex", -2]]],
    ["\\lstinputlisting{|", fromIntro.filter((p) => p !== "../main.pdf").map((p) => [p, undefined, p.startsWith("../") ? -2 : 1])],
  ])("%s", async (marked, expected) => {
    const result = await complete(marked, { listFiles });
    expect(result!.options.map((o) => [o.label, o.detail, o.boost])).toEqual(expected);
  });

  // TeX looks for \input and \includegraphics paths from the folder of the file it compiles:
  // the main file's when the open file is a chapter, the open file's own when it is a document.
  it.each([
    ["a chapter", "chapters/chapter2.tex", "\\section{Two}\n", ["main.tex", "chapters/chapter1.tex", "figures/plot.png", "chapters/appendix/a.tex"]],
    ["a chapter with a commented class", "chapters/chapter2.tex", "% \\documentclass{article}\n", ["main.tex", "chapters/chapter1.tex", "figures/plot.png", "chapters/appendix/a.tex"]],
    ["a document of its own", "chapters/chapter2.tex", "\\documentclass{article}\n\\begin{document}\n", ["../main.tex", "chapter1.tex", "../figures/plot.png", "appendix/a.tex"]],
    ["the main file", "main.tex", "\\documentclass{book}\n", ["chapters/chapter1.tex", "chapters/chapter2.tex", "figures/plot.png", "chapters/appendix/a.tex"]],
  ])("in %s are relative to the compiled file's folder", async (_, open, text, expected) => {
    const files = ["main.tex", "chapters/chapter1.tex", "chapters/chapter2.tex", "figures/plot.png", "chapters/appendix/a.tex"];
    const state = {
      currentProject: { path: "/home/me/thesis", mainFile: "main.tex" } as Project,
      currentFile: `/home/me/thesis/${open}`,
      fileContent: text,
      filesVersion: 1,
    };
    const lister = cachedFileLister(() => fileListerInput(state), async () => files);
    expect(await lister()).toEqual(expected);
  });

  it("in a project without a main file are relative to the open file", () => {
    const state = { currentProject: { path: "/p", mainFile: null } as Project, currentFile: "/p/ch/a.tex", fileContent: "x", filesVersion: 1 };
    expect(fileListerInput(state).compiledFile).toBe("/p/ch/a.tex");
  });

  it("complete the next name of a bibliography list", async () => {
    const marked = "\\bibliography{../refs, ../m|";
    const result = await complete(marked, { listFiles });
    expect(result!.from).toBe(marked.length - 5);
    expect(labels(result)).toEqual(["../refs", "../more"]);
  });

  it("offer nothing when the listing fails or nothing fits", async () => {
    expect(await complete("\\input{|", { listFiles: async () => Promise.reject(new Error("x")) })).toBeNull();
    expect(await complete("\\includesvg{|", { listFiles })).toBeNull();
  });

  it("keep the listing for three seconds unless the file list changes", async () => {
    let clock = 0;
    let version = 1;
    const list = vi.fn(async () => ["main.tex", "a\\b.tex"]);
    const lister = cachedFileLister(
      () => ({ projectPath: "/p", currentFile: "/p/main.tex", filesVersion: version }),
      list,
      () => clock,
    );
    expect(await lister()).toEqual(["a/b.tex"]);
    clock = 3000;
    await lister();
    expect(list).toHaveBeenCalledTimes(1);
    clock = 3001;
    await lister();
    version = 2;
    await lister();
    expect(list).toHaveBeenCalledTimes(3);
    const closed = cachedFileLister(() => ({ projectPath: null, currentFile: null, filesVersion: 0 }), list);
    expect(await closed()).toEqual([]);
  });
});

describe("displayTemplate", () => {
  it.each([
    ["href{${url}}{${text}}", "href{url}{text}"],
    ["frac{${}}{#{}}", "frac{…}{…}"],
    ["x${1:a}${2}", "xa2"],
    ["\tline", "  line"],
    ["$${}$ ${\\frac{a}{b}} #{ ${", "$…$ \\frac{a}{b} #{ ${"],
  ])("%s", (template, shown) => {
    expect(displayTemplate(template)).toBe(shown);
  });
});
