import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { EditorSelection } from "@codemirror/state";
import { type EditorView, runScopeHandlers } from "@codemirror/view";
import { closeEditors, openEditor } from "../../test/editorFixture";
import { isMathPreviewEnabled, setMathPreviewEnabled } from "./mathPreview";
import { findMathAtCursor } from "./mathPreviewRegion";
import { checkMath, renderMath } from "./mathRender";

/** The region found with the cursor at `|`. */
function regionAt(marked: string) {
  const pos = marked.indexOf("|");
  return findMathAtCursor(marked.slice(0, pos) + marked.slice(pos + 1), pos);
}

describe("findMathAtCursor", () => {
  it.each<[string, string, string | null, boolean?]>([
    ["between x and the closing dollar", "a $x|$ b", "x", false],
    ["right after the closing dollar", "a $x$| b", null],
    ["right after the opening dollar", "a $|x$ b", "x", false],
    ["display dollars", "$$a|$$", "a", true],
    ["a single dollar inside display dollars", "$$a $ b|$$", "a $ b", true],
    ["the second of two formulas", "$a$ and $b|$", "b", false],
    ["back-to-back formulas", "$a$$b|$", "b", false],
    ["escaped dollars are text", "costs \\$5 and $x|$", "x", false],
    ["brackets", "see \\[ y = |x \\] here", "y = x", true],
    ["parentheses", "see \\( |x \\) here", "x", false],
    ["dollars inside brackets", "\\[ a $ b | \\]", "a $ b", true],
    ["an empty formula", "$ | $", ""],
    ["an unclosed formula up to the cursor", "text $x + y| + z\n\nnext", "x + y", false],
    ["a formula in an earlier paragraph", "$x\n\nnow |here", null],
    ["a commented dollar", "% $x\n$y|$", "y", false],
    ["outside any formula", "plain | text", null],
  ])("%s", (_name, marked, tex, display) => {
    const region = regionAt(marked);
    if (tex === null) return expect(region).toBeNull();
    expect(region?.tex).toBe(tex);
    if (display !== undefined) expect(region?.display).toBe(display);
  });

  it.each([
    ["equation", "\\begin{equation}\n E = |mc^2 \\label{e}\n\\end{equation}", "E = mc^2"],
    [
      "align, label removed, trimmed at both ends only",
      "\\begin{align} a &= b \\label{e1} \\\\ c &= |d \\end{align}",
      "\\begin{aligned}a &= b  \\\\ c &= d\\end{aligned}",
    ],
    ["eqnarray", "\\begin{eqnarray} x &=& |y \\nonumber \\end{eqnarray}", "\\begin{aligned}x &= y\\end{aligned}"],
    ["gather", "\\begin{gather*} a \\\\ |b \\end{gather*}", "\\begin{gathered}a \\\\ b\\end{gathered}"],
    ["an unclosed equation up to the cursor", "\\begin{equation} E = mc^2|", "E = mc^2"],
    [
      "a matrix inside brackets draws the whole formula",
      "\\[ A = \\begin{pmatrix}| 1 \\end{pmatrix} \\]",
      "A = \\begin{pmatrix} 1 \\end{pmatrix}",
    ],
    [
      "a matrix inside an equation draws the equation",
      "\\begin{equation}\nA = \\begin{pmatrix} 1 |\\end{pmatrix}\n\\end{equation}",
      "A = \\begin{pmatrix} 1 \\end{pmatrix}",
    ],
  ])("%s", (_name, marked, tex) => {
    const region = regionAt(marked);
    expect(region?.tex).toBe(tex);
    expect(region?.display).toBe(true);
  });

  it("spans a closed environment from its \\begin to after its \\end", () => {
    const doc = "x\n\\begin{align}a\\end{align} y";
    expect(findMathAtCursor(doc, doc.indexOf("a\\end"))).toMatchObject({ from: 2, to: doc.indexOf(" y") });
  });
});

describe("renderMath and checkMath", () => {
  it("draws with macros, without changing the map it was given", () => {
    const macros = { "\\R": "\\mathbb{R}" };
    const element = document.createElement("div");
    renderMath("\\def\\foo{1} x \\in \\R", element, { macros });
    expect(element.querySelector(".katex")).not.toBeNull();
    expect(element.textContent).toContain("R");
    expect(element.querySelector(".mathbb")).not.toBeNull();
    expect(macros).toEqual({ "\\R": "\\mathbb{R}" });
  });

  it("draws a broken formula as red source and refuses what needs trust", () => {
    const element = document.createElement("div");
    renderMath("\\frac{1}{", element);
    expect(element.querySelector(".katex-error")?.getAttribute("style")).toContain("#dc2626");
    renderMath("\\href{https://example.org}{x}", element);
    expect(element.querySelector("a")).toBeNull();
  });

  it("reports parse errors without the KaTeX prefix", () => {
    expect(checkMath("x^2", {})).toBeNull();
    expect(checkMath("\\R", { "\\R": "\\mathbb{R}" })).toBeNull();
    expect(checkMath("\\frac{1}{", {})).toMatch(/^Unexpected end of input/);
  });
});

// Formulas that overflow KaTeX's stack instead of failing to parse.
const runaway: [string, string, Record<string, string>][] = [
  ["a \\def that doubles its argument", "\\def\\a#1{\\a{#1#1}}\\a{x}", {}],
  ["a preamble macro that doubles its argument", "\\dup{x}", { "\\dup": "\\dup{#1#1}" }],
  ["thousands of nested groups", "{".repeat(5000) + "x" + "}".repeat(5000), {}],
];

describe("formulas that KaTeX cannot finish", () => {
  it.each(runaway)("%s are drawn as red source and reported, never thrown", (_name, tex, macros) => {
    const element = document.createElement("div");
    expect(() => renderMath(tex, element, { display: true, macros })).not.toThrow();
    const broken = element.querySelector(".katex-error");
    expect(broken?.textContent).toBe(tex);
    expect(broken?.getAttribute("title")).toMatch(/call stack/i);
    expect(checkMath(tex, macros)).toMatch(/call stack/i);
  });

  it("leave the live preview working for the next formula", () => {
    const v = openEditor(
      "\\documentclass{article}\n\\newcommand{\\dup}[1]{\\dup{#1#1}}\n\\begin{document}\n$\\dup{|x}$ and $y$\n\\end{document}",
    );
    const box = () => document.querySelector(".cm-math-preview-body");
    expect(box()?.querySelector(".katex-error")?.textContent).toBe("\\dup{x}");
    v.dispatch({ selection: EditorSelection.single(v.state.doc.toString().indexOf("y$")) });
    expect(box()?.querySelector(".katex")).not.toBeNull();
    expect(box()?.textContent).toContain("y");
    closeEditors();
  });
});

describe("the live preview in the editor", () => {
  const doc = (body: string) => `\\documentclass{article}\n\\newcommand{\\R}{\\mathbb{R}}\n\\begin{document}\n${body}\n\\end{document}`;
  const box = (v: EditorView) => v.dom.ownerDocument.querySelector(".cm-math-preview");
  const moveTo = (v: EditorView, at: number, head = at) => v.dispatch({ selection: EditorSelection.single(at, head) });

  beforeEach(() => {
    localStorage.clear();
    setMathPreviewEnabled(true, null);
  });
  afterEach(closeEditors);

  it("shows the formula with the preamble's macros, and the hint", () => {
    const v = openEditor(doc("Let $x \\in |\\R$."));
    expect(box(v)?.querySelector(".cm-math-preview-body .mathbb")).not.toBeNull();
    expect(box(v)?.querySelector(".cm-math-preview-hint")?.textContent).toBe("Preview (KaTeX, not compiled) · Esc to hide");
  });

  it("keeps the same box while the cursor moves inside an unchanged formula", () => {
    const v = openEditor(doc("$a + |b$ and $c$"));
    const first = box(v);
    moveTo(v, v.state.selection.main.head + 1);
    expect(box(v)).toBe(first);
  });

  // The web view repaints the whole editor when a box is taken out of it or put into it, so a
  // formula that changes is drawn anew inside the box already there.
  it.each<[string, (v: EditorView) => void, string]>([
    [
      "a letter typed inside the formula",
      (v) => {
        const at = v.state.selection.main.head;
        v.dispatch({ changes: { from: at, insert: "z" }, selection: EditorSelection.single(at + 1) });
      },
      "a+zb",
    ],
    ["the cursor moving to another formula", (v) => moveTo(v, v.state.doc.toString().indexOf("c$")), "c"],
  ])("redraws in the same box on %s", (_name, change, drawn) => {
    const v = openEditor(doc("$a + |b$ and $c$"));
    const first = box(v);
    const parent = first?.parentNode;
    change(v);
    expect(box(v)).toBe(first);
    expect(first?.parentNode).toBe(parent);
    expect(first?.querySelectorAll(".cm-math-preview-body")).toHaveLength(1);
    expect(first?.querySelector(".cm-math-preview-body .katex-mathml annotation")?.textContent?.replace(/\s/g, "")).toBe(drawn);
  });

  it("shows nothing for a selection or an empty formula", () => {
    const v = openEditor(doc("$x + y$ and $ | $"));
    expect(box(v)).toBeNull();
    const x = v.state.doc.toString().indexOf("x +");
    moveTo(v, x, x + 3);
    expect(box(v)).toBeNull();
    moveTo(v, x + 1);
    expect(box(v)).not.toBeNull();
  });

  it("hides on Escape until the cursor leaves the formula", () => {
    const v = openEditor(doc("$x|$ text"));
    const escape = () => runScopeHandlers(v, new KeyboardEvent("keydown", { key: "Escape" }), "editor");
    expect(escape()).toBe(true);
    expect(box(v)).toBeNull();
    const at = v.state.selection.main.head;
    v.dispatch({ changes: { from: at, insert: "y" }, selection: EditorSelection.single(at + 1) });
    expect(box(v)).toBeNull();
    expect(escape()).toBe(false);
    moveTo(v, v.state.doc.length - 2);
    moveTo(v, at);
    expect(box(v)).not.toBeNull();
  });

  it("turning the preference off removes the box at once and is remembered", () => {
    const v = openEditor(doc("$x|$"));
    setMathPreviewEnabled(false, v);
    expect(box(v)).toBeNull();
    expect(localStorage.getItem("vellora.mathPreview")).toBe("off");
    expect(isMathPreviewEnabled()).toBe(false);
    setMathPreviewEnabled(true, v);
    expect(box(v)).not.toBeNull();
    expect(localStorage.getItem("vellora.mathPreview")).toBe("on");
  });

  it("leaves files that are not LaTeX alone", () => {
    const v = openEditor("$x|$", "notes.txt");
    expect(box(v)).toBeNull();
  });
});
