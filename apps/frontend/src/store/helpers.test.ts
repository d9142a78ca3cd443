import { describe, expect, it } from "vitest";
import { guessEngine } from "./guessEngine";
import { foldedPath, isSameOrInside, newFilePlace, newFileRelativePath, pathInside, pdfPathFor, samePath } from "./paths";

describe("samePath", () => {
  it.each([
    ["/p/main.tex", "/p/main.tex", true],
    ["/p/./main.tex", "/p/main.tex", true],
    ["\\p\\chapters\\a.tex", "/p/chapters/a.tex", true],
    ["/p/./././a.tex", "/p/a.tex", true],
    ["/p/chapters/../a.tex", "/p/a.tex", true],
    ["/p/Main.tex", "/p/main.tex", false], // Linux: letter case counts
    ["/p/main.tex", "/p/main.tex ", false],
  ])("%s vs %s on a case-sensitive system: %s", (a, b, same) => {
    expect(samePath(a, b, false)).toBe(same);
  });

  it.each([
    ["C:\\Users\\Ana\\Main.TEX", "c:/users/ana/main.tex", true],
    ["C:\\p\\.\\a.tex", "c:/p/a.tex", true],
  ])("%s vs %s on a case-insensitive system: %s", (a, b, same) => {
    expect(samePath(a, b, true)).toBe(same);
  });

  it("is case-sensitive by default outside Windows", () => {
    expect(samePath("/p/A.tex", "/p/a.tex")).toBe(false);
  });
});

describe("isSameOrInside", () => {
  it.each([
    ["/p/chap/one.tex", "/p/chap", true],
    ["/p/chap", "/p/chap", true],
    ["/p/chapter1.tex", "/p/chap", false],
    ["/p/Chap/one.tex", "/p/chap", false],
    ["\\p\\chap\\one.tex", "/p/chap", true],
  ])("%s inside %s: %s", (path, folder, inside) => {
    expect(isSameOrInside(path, folder, false)).toBe(inside);
  });
});

describe("pathInside", () => {
  it.each([
    ["/p/chap/one.tex", "/p", "chap/one.tex"],
    ["/p/chap/one.tex", "/p/chap", "one.tex"],
    ["/p/chap", "/p/chap", null],
    ["/p/chapter1.tex", "/p/chap", null],
    ["\\p\\chap\\one.tex", "/p", "chap/one.tex"],
    ["/p/./chap/one.tex", "/p", "chap/one.tex"],
    // A file made from a folder's dialog with "../" is named where it is.
    ["/p/chap/../escape.tex", "/p", "escape.tex"],
    ["/p/chap/../../escape.tex", "/p", null],
  ])("%s below %s: %s", (path, folder, relative) => {
    expect(pathInside(path, folder, false)).toBe(relative);
  });

  it("keeps the path's own spelling where letter case does not count", () => {
    expect(pathInside("C:\\Thesis\\Chapters\\One.tex", "c:/thesis", true)).toBe("Chapters/One.tex");
  });
});

describe("newFileRelativePath", () => {
  it.each([
    ["  chapters/intro.tex ", "chapters/intro.tex"],
    ["chapters\\intro.tex", "chapters/intro.tex"],
    ["//chapters//./intro.tex", "chapters/intro.tex"],
    ["/", ""],
    ["   ", ""],
  ])("%j: %j", (name, relative) => {
    expect(newFileRelativePath(name)).toBe(relative);
  });
});

describe("foldedPath", () => {
  it.each([
    ["chapters/../notes.tex", "notes.tex"],
    ["chapters/../../notes.tex", "../notes.tex"],
    ["../../a/./b//c.tex", "../../a/b/c.tex"],
    ["a/..", "."],
    ["", "."],
    ["/p/../../x.tex", "/x.tex"], // nothing is above the root
    ["//server/share/../x", "//server/x"],
  ])("%j: %j", (path, folded) => {
    expect(foldedPath(path)).toBe(folded);
  });

  // A drive ("C:") is a root only where paths have drives; elsewhere "c:" is a folder's name.
  it.each([
    ["C:/p/../../x.tex", "C:/x.tex", "x.tex"],
    ["c:/../x.tex", "c:/x.tex", "x.tex"],
    ["c:/../../x.tex", "c:/x.tex", "../x.tex"],
    ["C:/p/x.tex", "C:/p/x.tex", "C:/p/x.tex"],
  ])("%j: with drives %j, without %j", (path, withDrives, withoutDrives) => {
    expect(foldedPath(path, true)).toBe(withDrives);
    expect(foldedPath(path, false)).toBe(withoutDrives);
  });

  it.each([
    ["/home/ana/Thesis/c:/../x.tex", "/home/ana/Thesis/x.tex"],
    ["notes/d:/../../../x.tex", "../x.tex"],
    ["/c:/../../x.tex", "/x.tex"],
  ])("%j outside Windows: %j", (path, folded) => {
    expect(foldedPath(path)).toBe(folded);
  });

  it("lets the page compare and name paths through a folder named like a drive outside Windows", () => {
    expect(samePath("/p/c:/../x.tex", "/p/x.tex")).toBe(true);
    expect(pathInside("/p/c:/../x.tex", "/p")).toBe("x.tex");
    expect(pathInside("/p/c:/../../x.tex", "/p")).toBeNull();
  });
});

describe("newFilePlace", () => {
  const project = "/p";
  it.each([
    // [folder, name, the file as the project names it, or the refusal]
    [undefined, "intro.tex", { file: "intro.tex", path: "/p/intro.tex" }],
    ["/p/chapters", " sections\\annexe.tex", { file: "chapters/sections/annexe.tex", path: "/p/chapters/sections/annexe.tex" }],
    ["/p/chapters", "../escape.tex", { file: "escape.tex", path: "/p/escape.tex" }],
    ["/p/chapters", "a/../../escape.tex", { file: "escape.tex", path: "/p/escape.tex" }],
    ["/p", "./notes.tex", { file: "notes.tex", path: "/p/notes.tex" }],
    ["/p/chapters", "../../escape.tex", { refusal: "'../escape.tex' is outside the open project" }],
    [undefined, "../escape.tex", { refusal: "'../escape.tex' is outside the open project" }],
    ["/p/chapters", "sub/", { refusal: "'chapters/sub/' names no file: a file name cannot end with '/'" }],
    ["/p/chapters", "sub\\", { refusal: "'chapters/sub/' names no file: a file name cannot end with '/'" }],
    [undefined, "/", { refusal: "'/' names no file: a file name cannot end with '/'" }],
    ["/p/chapters", "/", { refusal: "'chapters/' names no file: a file name cannot end with '/'" }],
    ["/p/chapters", "..", { refusal: "'chapters/..' names a folder, not a file" }],
    ["/p/chapters", "sub/.", { refusal: "'chapters/sub/.' names a folder, not a file" }],
    [undefined, ".", { refusal: "'.' names a folder, not a file" }],
    // A folder whose name looks like a drive is a folder like any other here.
    ["/p/c:", "../x.tex", { file: "x.tex", path: "/p/x.tex" }],
    ["/p/c:", "x.tex", { file: "c:/x.tex", path: "/p/c:/x.tex" }],
    ["/p/c:", "../../x.tex", { refusal: "'../x.tex' is outside the open project" }],
    ["/p/c:", "..", { refusal: "'c:/..' names a folder, not a file" }],
    // A folder outside the project keeps its path; the native side refuses it.
    ["/elsewhere", "a.tex", { file: "/elsewhere/a.tex", path: "/elsewhere/a.tex" }],
  ])("in %s, %j: %j", (folder, name, place) => {
    expect(newFilePlace(project, folder, name)).toEqual(place);
  });

  it("has nothing to say while the name is blank", () => {
    expect(newFilePlace(project, "/p/chapters", "   ")).toBeNull();
  });
});

describe("pdfPathFor", () => {
  it.each([
    ["chapters/intro.tex", "chapters/intro.pdf"],
    ["v1.2/main.tex", "v1.2/main.pdf"],
    ["dir.v2/readme", "dir.v2/readme.pdf"],
    ["/p/archive.tar.gz", "/p/archive.tar.pdf"],
    ["C:\\p.d\\main", "C:\\p.d\\main.pdf"],
    ["/p/main.", "/p/main..pdf"],
  ])("%s → %s", (source, pdf) => {
    expect(pdfPathFor(source)).toBe(pdf);
  });
});

describe("guessEngine", () => {
  const filler = "x".repeat(4000);
  it.each([
    ["magic comment", "% !TEX program = lualatex\n\\documentclass{article}", "lualatex"],
    ["magic comment with TS- and odd case", "  %!tex TS-program=PDFLaTeX\n", "pdflatex"],
    ["magic comment beats fontspec", "%!TEX program = lualatex\n\\usepackage{fontspec}", "lualatex"],
    ["magic comment after 4000 characters", `${filler}\n% !TEX program = lualatex\n`, undefined],
    ["other program falls through to packages", "% !TEX program = latexmk\n\\usepackage{polyglossia}", "xelatex"],
    ["other program without packages", "% !TEX program = latexmk\n", undefined],
    ["commented-out polyglossia still counts", "% \\usepackage{polyglossia}\n", "xelatex"],
    ["package among others with options", "\\usepackage[quiet]{amsmath,fontspec}", "xelatex"],
    ["bidi after 4000 characters", `${filler}\\usepackage{bidi}`, "xelatex"],
    ["not a whole word", "\\usepackage{fontspecx}", undefined],
    ["package names are case-sensitive", "\\usepackage{FontSpec}", undefined],
    ["CRLF line endings", "% !TEX program = xelatex\r\n\\begin{document}", "xelatex"],
    ["nothing", "\\documentclass{article}\n\\usepackage{amsmath}", undefined],
  ])("%s", (_, text, engine) => {
    expect(guessEngine(text)).toBe(engine);
  });
});
