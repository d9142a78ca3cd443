import { afterEach, describe, expect, it } from "vitest";
import { type EditorView, runScopeHandlers } from "@codemirror/view";
import { undo } from "@codemirror/commands";
import {
  ensurePackages,
  getSelectedText,
  insertPlainText,
  insertSnippet,
} from "./editorBridge";
import { closeEditors, openEditor, shown } from "../../test/editorFixture";

const open = openEditor;

function press(v: EditorView, key: string, shiftKey = false): boolean {
  return runScopeHandlers(v, new KeyboardEvent("keydown", { key, shiftKey }), "editor");
}

afterEach(closeEditors);

describe("with no editor", () => {
  it("every operation reports that nothing happened", () => {
    expect(getSelectedText()).toBe("");
    expect(ensurePackages(["amssymb"])).toEqual([]);
    expect(insertPlainText("x")).toBe(false);
    expect(insertSnippet("\\alpha", { math: true, packages: ["amssymb"] })).toBe(false);
  });
});

describe("ensurePackages", () => {
  const preamble = "\\documentclass[11pt]{article}\n\\usepackage{graphicx}\n\\begin{document}\n|\n\\end{document}\n";

  it("adds each missing package once, right under the class line, in request order", () => {
    const v = open(preamble);
    expect(ensurePackages(["amssymb", "graphicx", "amssymb", "booktabs"])).toEqual(["amssymb", "booktabs"]);
    expect(v.state.doc.toString()).toBe(
      "\\documentclass[11pt]{article}\n\\usepackage{amssymb}\n\\usepackage{booktabs}\n\\usepackage{graphicx}\n\\begin{document}\n\n\\end{document}\n",
    );
    expect(ensurePackages(["amssymb", "booktabs"])).toEqual([]);
  });

  it.each<[string, string, string[], string[]]>([
    ["mathtools loads amsmath", "\\documentclass{article}\n\\usepackage[fleqn]{mathtools}\n", ["amsmath"], []],
    ["unicode-math loads amssymb", "\\documentclass{article}\n\\usepackage{unicode-math}\n", ["amssymb"], []],
    ["a list loads every name", "\\documentclass{article}\n\\usepackage{ amsmath, graphicx }\n", ["graphicx", "amsmath"], []],
    ["RequirePackage counts", "\\documentclass{article}\n\\RequirePackage[x]{amssymb}\n", ["amssymb"], []],
    ["a commented load does not count", "\\documentclass{article}\n% \\usepackage{booktabs}\n", ["booktabs"], ["booktabs"]],
  ])("%s", (_name, doc, requested, added) => {
    open(doc);
    expect(ensurePackages(requested)).toEqual(added);
  });

  it.each([
    ["a fragment without a class line", "\\section{Intro}\nText\n"],
    ["a commented class line", "% \\documentclass{article}\n\\section{Intro}\n"],
  ])("adds nothing to %s", (_name, doc) => {
    const v = open(doc);
    expect(ensurePackages(["amssymb"])).toEqual([]);
    expect(v.state.doc.toString()).toBe(doc);
  });

  it("finds a class line whose options span lines, and one at the very end of the file", () => {
    let v = open("\\documentclass[a4paper,\n  12pt]{report} % main\nbody");
    ensurePackages(["amssymb"]);
    expect(v.state.doc.toString()).toBe("\\documentclass[a4paper,\n  12pt]{report} % main\n\\usepackage{amssymb}\nbody");
    v = open("\\documentclass{article}");
    ensurePackages(["amssymb"]);
    expect(v.state.doc.toString()).toBe("\\documentclass{article}\n\\usepackage{amssymb}\n");
  });
});

describe("insertPlainText", () => {
  it("replaces the selection, leaves the cursor after the text and can be undone", () => {
    const v = open("a «bc» d");
    expect(getSelectedText()).toBe("bc");
    expect(insertPlainText("X\n\tY")).toBe(true);
    expect(shown(v)).toBe("a X\n\tY| d");
    undo(v);
    expect(v.state.doc.toString()).toBe("a bc d");
  });

  it.each([
    ["a formula ending in a command, before a letter", "$|x$", "\\sum", "$\\sum |x$"],
    ["a formula ending in a command, before a space", "$| x$", "\\sum", "$\\sum| x$"],
    ["a formula ending in its dollar", "|x", "$\\pi$", "$\\pi$|x"],
  ])("%s", (_name, before, text, after) => {
    const v = open(before);
    insertPlainText(text);
    expect(shown(v)).toBe(after);
  });
});

describe("insertSnippet", () => {
  const body = (inside: string) => `\\documentclass{article}\n\\begin{document}\n${inside}\n\\end{document}\n`;

  it.each<[string, string, string, { math?: boolean; packages?: string[] }]>([
    ["a symbol outside math is wrapped, cursor after it", "Let |.", "\\alpha", { math: true }],
    ["a symbol inside math is not wrapped", "$a + |$", "\\alpha", { math: true }],
    ["a one-line selection fills the first empty field", "Let «a+b» be", "\\sqrt{${}}", { math: true }],
    ["inside an equation the selection is not wrapped", "\\begin{equation}\n«a+b»\n\\end{equation}", "\\sqrt{${}}", { math: true }],
    ["a leading brace is kept apart from the dollar", "see «{a+b}» here", "${}^{${}}", { math: true }],
    ["escaped braces reach the document unchanged", "$|$", "\\left\\{ ${} \\right\\}", { math: true }],
    ["a selection over two lines is replaced by empty fields", "«one\ntwo»", "\\frac{${}}{${}}", {}],
    // The selection is literal text, whatever it holds and whatever the item.
    ["a selection starting with a brace in inline math", "see «{x}» here", "$${}$", {}],
    ["a selection with unbalanced braces", "$«a}b{»$", "\\sqrt{${}}", { math: true }],
    ["a selection with escaped braces", "«\\{x\\}»", "\\mathbb{${}}", { math: true }],
    // A command put before a letter keeps its name; before anything else nothing is added.
    ["a command before a letter is set apart", "$f(|x)=x^2$", "\\alpha", { math: true }],
    ["a command before an Arabic letter is set apart", "$|ب$", "\\alpha", { math: true }],
    ["a command replacing a selection before a letter", "$«y»x$", "\\beta", { math: true }],
    ["a command before a digit", "$|2$", "\\alpha", { math: true }],
    ["a command before a brace", "$|{}$", "\\hat", { math: true }],
    ["a line break before a letter", "a|b", "\\\\", {}],
    ["a command closed by its argument before a letter", "$|x$", "\\mathbb{${}}", { math: true }],
    ["a wrapped command before a letter", "see |x", "\\alpha", { math: true }],
  ])("%s", (_name, before, template, options) => {
    const v = open(body(before));
    expect(insertSnippet(template, options)).toBe(true);
    expect(shown(v)).toBe(
      body(
        {
          "Let |.": "Let $\\alpha$|.",
          "$a + |$": "$a + \\alpha|$",
          "Let «a+b» be": "Let $\\sqrt{a+b}$| be",
          "\\begin{equation}\n«a+b»\n\\end{equation}": "\\begin{equation}\n\\sqrt{a+b}|\n\\end{equation}",
          "see «{a+b}» here": "see $ {a+b}^{|}$ here",
          "$|$": "$\\left\\{ | \\right\\}$",
          "«one\ntwo»": "\\frac{|}{}",
          "see «{x}» here": "see ${x}$| here",
          "$«a}b{»$": "$\\sqrt{a}b{}|$",
          "«\\{x\\}»": "$\\mathbb{\\{x\\}}$|",
          "$f(|x)=x^2$": "$f(\\alpha |x)=x^2$",
          "$|ب$": "$\\alpha |ب$",
          "$«y»x$": "$\\beta |x$",
          "$|2$": "$\\alpha|2$",
          "$|{}$": "$\\hat|{}$",
          "a|b": "a\\\\|b",
          "$|x$": "$\\mathbb{|}x$",
          "see |x": "see $\\alpha$|x",
        }[before]!,
      ),
    );
  });

  it("puts the cursor in the denominator after a selected numerator in math", () => {
    const v = open(body("$«x»$"));
    insertSnippet("\\frac{${}}{${}}", { math: true });
    expect(shown(v)).toBe(body("$\\frac{x}{|}$"));
  });

  it("moves between fields with Tab and Shift-Tab and leaves field mode at the last", () => {
    const v = open(body("|"));
    insertSnippet("\\sum_{${i=1}}^{${n}} ${}", { math: true });
    expect(shown(v)).toBe(body("$\\sum_{«i=1»}^{n} $"));
    expect(press(v, "Tab")).toBe(true);
    expect(shown(v)).toBe(body("$\\sum_{i=1}^{«n»} $"));
    press(v, "Tab", true);
    expect(shown(v)).toBe(body("$\\sum_{«i=1»}^{n} $"));
    press(v, "Tab");
    press(v, "Tab");
    expect(shown(v)).toBe(body("$\\sum_{i=1}^{n} |$"));
    // Field mode is over: Tab indents again.
    press(v, "Tab");
    expect(v.state.doc.toString()).toContain("  $\\sum");
  });

  it("keeps fields in text order and digits as a field's text, with escaped braces around fields", () => {
    const v = open(body("|"));
    insertSnippet("\\multicolumn{${2}}{${c}}{${}} \\{${a}\\} ${a}");
    expect(shown(v)).toBe(body("\\multicolumn{«2»}{c}{} \\{a\\} a"));
    press(v, "Tab");
    expect(shown(v)).toBe(body("\\multicolumn{2}{«c»}{} \\{a\\} a"));
    press(v, "Tab");
    expect(shown(v)).toBe(body("\\multicolumn{2}{c}{|} \\{a\\} a"));
    press(v, "Tab");
    expect(shown(v)).toBe(body("\\multicolumn{2}{c}{} \\{«a»\\} a"));
  });

  it("indents template lines like the line it starts on, one unit per leading tab", () => {
    const v = open(body("  |"));
    insertSnippet("\\begin{itemize}\n\t\\item ${}\n\\end{itemize}");
    expect(shown(v)).toBe(body("  \\begin{itemize}\n    \\item |\n  \\end{itemize}"));
  });

  it("adds the package before reading the selection and still inserts in a fragment", () => {
    let v = open(body("Let «x» be"));
    insertSnippet("\\mathbb{${}}", { math: true, packages: ["amssymb"] });
    expect(shown(v)).toBe(
      "\\documentclass{article}\n\\usepackage{amssymb}\n\\begin{document}\nLet $\\mathbb{x}$| be\n\\end{document}\n",
    );
    v = open("Text |");
    expect(insertSnippet("\\nmid", { math: true, packages: ["amssymb"] })).toBe(true);
    expect(shown(v)).toBe("Text $\\nmid$|");
  });
});
