import { describe, expect, it } from "vitest";
import {
  documentClasses,
  latexCommands,
  latexEnvironments,
  latexPackages,
  listEnvironments,
  mathEnvironments,
  symbolCategories,
  symbolPreviewTex,
  tabularEnvironments,
  verbatimEnvironments,
} from "./index";

const duplicates = (names: readonly string[]) => names.filter((name, i) => names.indexOf(name) !== i);

/** Braces balance once escaped characters and placeholder fields are set aside. */
function bracesBalance(template: string): boolean {
  let depth = 0;
  for (let i = 0; i < template.length; i++) {
    const c = template[i];
    if (c === "\\") i++;
    else if (c === "{") depth++;
    else if (c === "}" && --depth < 0) return false;
  }
  return depth === 0;
}

describe("catalogue sizes and order", () => {
  it.each([
    ["greek", "Greek", true, false, 40],
    ["operators", "Operators", true, false, 26],
    ["relations", "Relations", true, false, 23],
    ["sets", "Sets & logic", true, false, 26],
    ["arrows", "Arrows", true, false, 18],
    ["structures", "Structures", true, true, 32],
    ["functions", "Functions", true, false, 28],
    ["accents", "Accents & dots", true, false, 23],
    ["blocks", "Blocks", false, true, 12],
  ])("category %s", (id, name, math, wide, count) => {
    const index = symbolCategories.findIndex((c) => c.id === id);
    const category = symbolCategories[index];
    expect({ name: category.name, math: category.math, wide: category.wide ?? false }).toEqual({ name, math, wide });
    expect(category.items).toHaveLength(count);
  });

  it("lists the categories in palette order, greek first with alpha", () => {
    expect(symbolCategories.map((c) => c.id)).toEqual([
      "greek", "operators", "relations", "sets", "arrows", "structures", "functions", "accents", "blocks",
    ]);
    expect(symbolCategories[0].items[0].t).toBe("\\alpha");
    expect(symbolCategories.reduce((n, c) => n + c.items.length, 0)).toBe(228);
  });

  it("has the stated number of commands, environments, packages and classes", () => {
    // 103 table rows, then the 27 Greek letters.
    expect(latexCommands).toHaveLength(130);
    expect(latexEnvironments).toHaveLength(35);
    expect(latexPackages).toHaveLength(37);
    expect(documentClasses).toHaveLength(11);
    expect(latexCommands.slice(-27).every((c) => c.mode === "math" && c.detail.startsWith("Greek "))).toBe(true);
    expect(latexCommands[102].name).toBe("exp");
  });

  it("repeats no name inside one catalogue", () => {
    expect(duplicates(latexCommands.map((c) => c.name))).toEqual([]);
    expect(duplicates(latexEnvironments.map((e) => e.name))).toEqual([]);
    expect(duplicates(latexPackages.map((p) => p.name))).toEqual([]);
    expect(duplicates(documentClasses.map((c) => c.name))).toEqual([]);
    for (const category of symbolCategories) expect(duplicates(category.items.map((i) => i.t)), category.id).toEqual([]);
  });
});

describe("templates", () => {
  const templates = [
    ...symbolCategories.flatMap((c) => c.items.map((i) => i.t)),
    ...latexCommands.map((c) => c.template),
    ...latexEnvironments.flatMap((e) => [e.args ?? "", e.body ?? ""]),
  ];

  it("keep their braces balanced", () => {
    expect(templates.filter((t) => !bracesBalance(t))).toEqual([]);
  });

  it("are whole lines: every line of a multi-line template starts with tabs or a backslash", () => {
    const lines = templates.filter((t) => t.includes("\n")).flatMap((t) => t.split("\n"));
    expect(lines.filter((line) => !/^(\t+|\\)/.test(line))).toEqual([]);
  });

  it("leave the cursor after the space of \\item", () => {
    expect(latexCommands.find((c) => c.name === "item")?.template).toBe("item ");
  });

  it("show the same Greek letter for the variant forms", () => {
    const detail = (name: string) => latexCommands.find((c) => c.name === name)?.detail;
    expect([detail("epsilon"), detail("varepsilon")]).toEqual(["Greek ε", "Greek ε"]);
    expect([detail("phi"), detail("varphi")]).toEqual(["Greek φ", "Greek φ"]);
  });
});

describe("packages named by the vocabulary", () => {
  const known = new Set(latexPackages.map((p) => p.name));

  it("are all catalogue packages", () => {
    const named = [
      ...symbolCategories.flatMap((c) => c.items.map((i) => i.pkg)),
      ...latexCommands.map((c) => c.package),
      ...latexEnvironments.map((e) => e.package),
    ].filter((name): name is string => name !== undefined);
    expect(named.filter((name) => !known.has(name))).toEqual([]);
  });

  it.each([
    ["amsmath", ["\\implies", "\\xrightarrow{${}}", "\\dfrac{${}}{${}}", "\\binom{${n}}{${k}}", "\\text{${}}", "\\operatorname{${name}}"]],
    ["amssymb", ["\\nmid", "\\triangleq", "\\varnothing", "\\nexists", "\\therefore", "\\because", "\\mathbb{N}", "\\mathbb{Z}", "\\mathbb{Q}", "\\mathbb{R}", "\\mathbb{C}"]],
  ])("palette items that need %s carry it", (pkg, items) => {
    const all = symbolCategories.flatMap((c) => c.items);
    for (const t of items) expect(all.find((i) => i.t === t)?.pkg, t).toBe(pkg);
  });

  it("count exactly the palette items that need a package", () => {
    const counts: Record<string, number> = {};
    for (const i of symbolCategories.flatMap((c) => c.items)) if (i.pkg) counts[i.pkg] = (counts[i.pkg] ?? 0) + 1;
    // amsmath: \implies, \xrightarrow, display fraction, binomial, text, three matrices, cases,
    // custom operator, aligned equations.
    expect(counts).toEqual({ amsmath: 11, amssymb: 11, graphicx: 1 });
  });

  it("match the packages of commands and environments", () => {
    const byPackage = (specs: readonly { name: string; package?: string }[]) => {
      const map: Record<string, string[]> = {};
      for (const s of specs) if (s.package) (map[s.package] ??= []).push(s.name);
      return map;
    };
    expect(byPackage(latexCommands)).toEqual({
      amsmath: ["eqref", "dfrac", "binom", "text"],
      amssymb: ["mathbb"],
      graphicx: ["includegraphics"],
      hyperref: ["url", "href"],
      fontspec: ["setmainfont", "newfontfamily"],
      polyglossia: ["textenglish", "textarabic", "setdefaultlanguage", "setotherlanguage"],
      booktabs: ["toprule", "midrule", "bottomrule"],
    });
    expect(byPackage(latexEnvironments)).toEqual({
      amsmath: [
        "equation*", "align", "align*", "gather", "gather*", "multline", "multline*",
        "cases", "split", "aligned", "matrix", "pmatrix", "bmatrix", "vmatrix",
      ],
      tabularx: ["tabularx"],
    });
  });
});

describe("environment kinds", () => {
  it("have the stated sizes", () => {
    expect([verbatimEnvironments.size, mathEnvironments.size, listEnvironments.size, tabularEnvironments.size]).toEqual([
      6, 29, 6, 6,
    ]);
  });

  it.each([
    ["array", { math: true, tabular: true, catalogue: true }],
    ["subequations", { math: false, tabular: false, catalogue: false }],
    ["tabu", { math: false, tabular: true, catalogue: false }],
    ["Bmatrix", { math: true, tabular: false, catalogue: false }],
    ["Align", { math: false, tabular: false, catalogue: false }],
  ])("%s", (name, expected) => {
    expect({
      math: mathEnvironments.has(name),
      tabular: tabularEnvironments.has(name),
      catalogue: latexEnvironments.some((e) => e.name === name),
    }).toEqual(expected);
  });

  it("agree with the catalogue's categories", () => {
    for (const env of latexEnvironments) {
      const math = env.category === "math-display" || env.category === "math-inner";
      expect(mathEnvironments.has(env.name), env.name).toBe(math);
      expect(listEnvironments.has(env.name), env.name).toBe(env.category === "list");
      expect(verbatimEnvironments.has(env.name), env.name).toBe(env.category === "verbatim");
      if (env.category === "tabular") expect(tabularEnvironments.has(env.name), env.name).toBe(true);
    }
  });
});

describe("symbolPreviewTex", () => {
  const find = (n: string) => symbolCategories.flatMap((c) => c.items).find((i) => i.n === n)!;

  it.each([
    ["n-th root", "\\sqrt[\\square]{\\square}"],
    ["arrow with label", "\\xrightarrow{\\square}"],
    ["sum", "\\sum_{i=1}^{n} \\square"],
    ["bold", "\\mathbf{v}"],
    ["alpha", "\\alpha"],
  ])("%s", (label, tex) => {
    expect(symbolPreviewTex(find(label))).toBe(tex);
  });

  it("boxes named, numbered and nested-brace fields alike", () => {
    expect(symbolPreviewTex({ t: "\\lim_{${x} \\to ${\\infty}} ${1} ${2:y}", n: "x" })).toBe(
      "\\lim_{\\square \\to \\square} \\square \\square",
    );
    expect(symbolPreviewTex({ t: "\\frac{${\\mathrm{d}}}{x}", n: "x" })).toBe("\\frac{\\square}{x}");
  });
});
