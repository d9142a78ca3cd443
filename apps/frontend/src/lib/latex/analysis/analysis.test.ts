import { describe, expect, it } from "vitest";
import {
  analyzeContext,
  collectBibItems,
  collectDefinedCommands,
  collectDefinedEnvironments,
  collectLabels,
  collectPreambleMacros,
  findCommentStart,
  hasUnmatchedEnd,
  maskComments,
  readBraceGroup,
  scanEnvironments,
} from "./index";

/** Document and cursor from a text with one "|" marking the cursor. */
function at(marked: string): [string, number] {
  const pos = marked.indexOf("|");
  return [marked.slice(0, pos) + marked.slice(pos + 1), pos];
}

const contextOf = (marked: string) => analyzeContext(...at(marked));

describe("comments", () => {
  it.each([
    ["50\\% of", -1],
    ["a \\\\% b", 4],
    ["% all", 0],
    ["x \\%% y", 4],
    ["trailing \\", -1],
  ])("comment start of %j is %i", (line, start) => {
    expect(findCommentStart(line)).toBe(start);
  });

  it("masks comments without moving anything", () => {
    const text = "a % one\r\nb \\% two\n% three\r\n\nc";
    const masked = maskComments(text);
    expect(masked).toHaveLength(text.length);
    expect(masked).toBe("a       \nb \\% two\n        \n\nc");
    expect([...masked].map((c, i) => (c === "\n" ? i : -1)).filter((i) => i >= 0)).toEqual(
      [...text].map((c, i) => (c === "\n" ? i : -1)).filter((i) => i >= 0),
    );
  });
});

describe("scanEnvironments", () => {
  const names = (text: string) => scanEnvironments(text).stack.map((e) => e.name);

  it.each([
    ["\\begin {align}", ["align"]],
    ["\\begin{ align }", ["align"]],
    ["\\begin\n{align}", ["align"]],
    ["\\begin{a{b}}", []],
    ["\\begin{itemize}\\begin{enumerate}\\end{itemize}", []],
    ["\\begin{itemize}\\end{foo}", ["itemize"]],
    ["\\begin{equation}\n% \\end{equation}\n", ["equation"]],
    ["\\begin{verbatim}\\end{itemize}\\begin{equation}", ["verbatim"]],
    ["\\begin{figure}\\begin{verbatim}\\end{figure}\\end{verbatim}", ["figure"]],
    ["\\begin{lstlisting}\\end{verbatim}", ["lstlisting"]],
  ])("%j leaves %j open", (text, open) => {
    expect(names(text)).toEqual(open);
  });

  it("records where each environment begins and which verbatim block is open", () => {
    expect(scanEnvironments("ab\\begin{center}\n\\begin{Verbatim}x")).toEqual({
      stack: [
        { name: "center", from: 2 },
        { name: "Verbatim", from: 17 },
      ],
      verbatim: "Verbatim",
    });
  });
});

describe("analyzeContext", () => {
  it.each([
    ["$a$ b |", false],
    ["$a$ $b|", true],
    ["\\(x|", true],
    ["\\(x\\) y|", false],
    ["\\[x|", true],
    ["$$ x $ y|", true],
    ["$$ x $$ y|", false],
    ["$x\n\ny|", false],
    ["$x\r\n\r\ny|", false],
    ["$x\ny|", true],
    ["\\$ y|", false],
    ["\\( $ x|", true],
    ["% $x\n y|", false],
    ["\\begin{equation} x|", true],
    ["\\begin{subequations} x|", false],
    ["\\begin{equation}\\end{equation} x|", false],
    ["\\begin{equation}\\begin{verbatim} x|", false],
    ["\\begin{array}{c} x|", true],
  ])("inMath of %j is %s", (marked, inMath) => {
    expect(contextOf(marked).inMath).toBe(inMath);
  });

  it.each([
    ["\\begin{tabular}{c}\n\\begin{itemize}\n|", { inList: true, inTabular: false }],
    ["\\begin{itemize}\n\\begin{tabular}{c}\n|", { inList: true, inTabular: true }],
    ["\\begin{longtable}{c}\\begin{center}|", { inList: false, inTabular: true }],
    ["\\begin{itemize}\\end{itemize}|", { inList: false, inTabular: false }],
  ])("list and table of %j", (marked, expected) => {
    const { inList, inTabular } = contextOf(marked);
    expect({ inList, inTabular }).toEqual(expected);
  });

  it("knows comments, verbatim blocks and open environments", () => {
    expect(contextOf("a % b|").inComment).toBe(true);
    expect(contextOf("a % b\nc|").inComment).toBe(false);
    expect(contextOf("50\\% |").inComment).toBe(false);
    const verbatim = contextOf("\\begin{verbatim}\n$x|");
    expect([verbatim.verbatim, verbatim.inMath]).toEqual(["verbatim", false]);
    expect(contextOf("\\begin{verbatim}\\end{verbatim}|").verbatim).toBeNull();
    expect(contextOf("\\begin{figure}\n\\begin{center}|\n\\end{center}").openEnvironments).toEqual([
      { name: "figure", from: 0 },
      { name: "center", from: 15 },
    ]);
  });

  it.each([
    ["\\section{a}|", "unknown"],
    ["|\\begin{document}", "preamble"],
    ["\\usepackage{x}|\n\\begin{document}", "preamble"],
    ["\\begin{document}|", "body"],
    ["% \\begin{document}\n|", "unknown"],
    ["\\begin {document}\nx|", "body"],
  ])("region of %j is %s", (marked, region) => {
    expect(contextOf(marked).region).toBe(region);
  });
});

describe("hasUnmatchedEnd", () => {
  it.each([
    ["\\begin{itemize}\n\\end{itemize}", "itemize", 0, 15, true],
    ["\\begin{itemize}\n\\end{itemize}", "itemize", 0, 0, false],
    ["x\n\\end{itemize}\n\\begin{itemize}\\end{itemize}", "itemize", 0, 0, true],
    ["\\end{itemize}", "enumerate", 0, 0, false],
    ["% \\end{itemize}", "itemize", 0, 0, false],
    ["\\end{ itemize }", "itemize", 0, 0, true],
  ])("%j, %s blanking %i-%i: %s", (doc, name, from, to, expected) => {
    expect(hasUnmatchedEnd(doc, name, from, to)).toBe(expected);
  });
});

describe("collected names", () => {
  it("labels and bibliography items are distinct, non-empty and uncommented", () => {
    const doc = "\\label{eq:1} \\label{eq:1} \\label{} \\label{ sec:a }\n% \\label{gone}\n\\label{a{b}}";
    expect(collectLabels(doc)).toEqual(["eq:1", "sec:a"]);
    expect(collectBibItems("\\bibitem{knuth}\n\\bibitem[Lamport 94]{lamport}\n\\bibitem {knuth}")).toEqual([
      "knuth",
      "lamport",
    ]);
  });

  it.each([
    ["\\def\\foo{} \\newcommand{\\foo}[2]{}", [{ name: "foo", args: 2, math: false }]],
    ["\\newcommand\\half[1]{} \\renewcommand*{\\R}{}", [
      { name: "half", args: 1, math: false },
      { name: "R", args: 0, math: false },
    ]],
    ["\\newcommand{\\a}[1]{} \\providecommand{\\b}{} \\newcommand{\\a}{}", [
      { name: "a", args: 0, math: false },
      { name: "b", args: 0, math: false },
    ]],
    ["\\DeclareMathOperator*{\\argmax}{arg\\,max}", [{ name: "argmax", args: 0, math: true }]],
    ["% \\newcommand{\\hidden}{}", []],
  ])("defined commands of %j", (doc, expected) => {
    expect(collectDefinedCommands(doc)).toEqual(expected);
  });

  it("defined environments: new environments first, then theorems", () => {
    expect(
      collectDefinedEnvironments("\\newtheorem{theorem}{Theorem}\\newenvironment{ proof2 }{}{}\\newtheorem{theorem}{T}\\newenvironment*{starred}{}{}"),
    ).toEqual(["proof2", "theorem"]);
  });
});

describe("readBraceGroup", () => {
  it.each([
    ["{abc}", 0, { content: "abc", end: 5 }],
    ["x{a{b}c}d", 1, { content: "a{b}c", end: 8 }],
    ["{a\\}b}", 0, { content: "a\\}b", end: 6 }],
    ["{a{b}", 0, null],
    ["abc", 0, null],
  ])("%j at %i", (text, pos, expected) => {
    expect(readBraceGroup(text, pos)).toEqual(expected);
  });
});

describe("collectPreambleMacros", () => {
  const preamble = (defs: string) => `${defs}\n\\begin{document}\n\\newcommand{\\late}{no}\n\\end{document}`;

  it.each([
    ["\\newcommand{\\R}{\\mathbb{R}}", { "\\R": "\\mathbb{R}" }],
    ["\\newcommand\\half[1]{\\frac{#1}{2}}", { "\\half": "\\frac{#1}{2}" }],
    ["\\newcommand{\\opt}[2][x]{#1#2}", {}],
    ["\\def\\x#1{#1}", {}],
    ["\\def\\y{why}", { "\\y": "why" }],
    ["\\DeclareMathOperator*{\\argmax}{arg\\,max}", { "\\argmax": "\\operatorname*{arg\\,max}" }],
    ["\\DeclareMathOperator{\\Tr}{Tr}", { "\\Tr": "\\operatorname{Tr}" }],
    ["\\definecolor{x}{rgb}{1,0,0}\\newcommandx{\\z}{z}", {}],
    ["\\newcommand{\\a}{1}\\renewcommand{\\a}{2}", { "\\a": "2" }],
    ["\\newcommand{\\b b}{1}\\newcommand{\\c}", {}],
    ["% \\newcommand{\\hidden}{h}", {}],
    ["\\newcommand{\\outer}{\\newcommand{\\inner}{i}}", { "\\outer": "\\newcommand{\\inner}{i}" }],
  ])("%s", (defs, expected) => {
    expect(collectPreambleMacros(preamble(defs))).toEqual(expected);
  });

  it("reads the whole document without \\begin{document} and reuses the map while the preamble is the same", () => {
    const first = collectPreambleMacros("\\newcommand{\\R}{r}\n\\begin{document}\nbody");
    expect(collectPreambleMacros("\\newcommand{\\R}{r}\n\\begin{document}\nbody changed")).toBe(first);
    expect(collectPreambleMacros("\\newcommand{\\R}{r}\\def\\S{s}")).toEqual({ "\\R": "r", "\\S": "s" });
  });
});
