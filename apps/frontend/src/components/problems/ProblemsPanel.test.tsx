import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { scriptBridge, settle } from "../../test/bridge";
import { result, root } from "../../test/fixtures";
import type { CompileResult, Diagnostic, Severity } from "../../lib/types";
import { useAppStore } from "../../store";
import { getEditorView } from "../editor/editorBridge";
import { SourceEditor } from "../editor/SourceEditor";
import { NarrowLayout } from "../layout/NarrowLayout";
import { ProblemsPanel } from "./ProblemsPanel";

const mainPath = `${root}/main.tex`;
const chapterPath = `${root}/chapters/intro.tex`;

const diag = (severity: Severity, file: string | null, line: number | null, message: string, context: string | null = null): Diagnostic => ({
  severity,
  file,
  line,
  message,
  context,
});

const failed = (diagnostics: Diagnostic[], overrides: Partial<CompileResult> = {}) =>
  result({ success: false, outputPdf: null, diagnostics, ...overrides });

const setResult = (value: CompileResult | null) => act(() => useAppStore.setState({ compileResult: value }));

const panel = () => screen.queryByRole("region", { name: "Problems" });
const chip = (label: string) => within(screen.getByRole("group", { name: "Filter problems" })).getByRole("button", { name: new RegExp(`^\\d+ ${label}`) });
const rows = () => screen.queryAllByTestId("problem-row");

beforeAll(() => {
  // jsdom lays nothing out; the editor measures text ranges when it scrolls a line into view.
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
});

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
});

afterEach(() => {
  cleanup();
  delete window.__VELLORA_IPC__;
});

describe("ProblemsPanel", () => {
  it("takes no space without a result, then lists the problems with filters, status and locations", () => {
    render(<ProblemsPanel />);
    expect(panel()).toBeNull();

    setResult(
      failed(
        [
          diag("warning", mainPath, 4, "Citation `x' undefined"),
          diag("error", chapterPath, 12, "Undefined control sequence.", "l.12 \\foo"),
          diag("info", mainPath, null, "Overfull \\hbox (3.2pt too wide)"),
          diag("error", null, 7, "Missing $ inserted."),
          diag("error", null, null, "Emergency stop."),
        ],
        { durationMs: 2050 },
      ),
    );
    expect(screen.getByRole("tab", { name: "Problems (5)" }).getAttribute("aria-selected")).toBe("true");
    expect(screen.getByRole("tab", { name: "Log" })).toBeTruthy();
    expect(chip("Error").textContent).toBe("3 Errors");
    expect(chip("Warning").textContent).toBe("1 Warning");
    expect(chip("Info").textContent).toBe("1 Info");
    expect(chip("Warning").getAttribute("title")).toBe("Hide warnings · The PDF was produced; can be ignored");
    expect(chip("Error").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText("Build stopped")).toBeTruthy();
    expect(screen.getByTestId("build-status").textContent).toBe("2.1 s");
    expect(screen.getByRole("button", { name: "Collapse panel" })).toBeTruthy();

    const shown = rows().map((r) => [r.getAttribute("title"), (r as HTMLButtonElement).disabled, r.textContent]);
    expect(shown).toEqual([
      ["Go to main.tex:4", false, "Citation `x' undefinedmain.tex:4"],
      ["Go to intro.tex:12", false, "Undefined control sequence.l.12 \\foointro.tex:12"],
      ["Layout only (overfull/underfull boxes); can be ignored", true, "Overfull \\hbox (3.2pt too wide)main.tex"],
      ["Go to line 7", false, "Missing $ inserted.line 7"],
      ["Stops the build: the PDF is not updated until it is fixed", true, "Emergency stop."],
    ]);
    expect(screen.getAllByRole("img", { name: "Error" })).toHaveLength(3);
    expect(screen.getByText("Citation `x' undefined").getAttribute("dir")).toBe("auto");
  });

  it("keeps the hidden severities when the next compilation finishes", () => {
    render(<ProblemsPanel />);
    setResult(failed([diag("error", mainPath, 1, "e"), diag("warning", mainPath, 2, "w")]));
    fireEvent.click(chip("Error"));
    fireEvent.click(chip("Warning"));
    expect(screen.getByText("All problems are filtered out.")).toBeTruthy();
    expect(chip("Error").getAttribute("aria-pressed")).toBe("false");
    expect(chip("Error").getAttribute("title")).toMatch(/^Show errors · /);

    setResult(null); // a compilation starts
    expect(panel()).toBeNull();
    setResult(failed([diag("error", mainPath, 3, "again"), diag("info", mainPath, 4, "box")]));
    expect(rows().map((r) => r.textContent)).toEqual(["boxmain.tex:4"]);

    fireEvent.click(chip("Error"));
    expect(rows().map((r) => r.textContent)).toEqual(["againmain.tex:3", "boxmain.tex:4"]);
  });

  it.each([
    ["a successful build", result({ success: true }), "No problems."],
    ["a failed build with nothing recognised", failed([]), "No problems recognised in the log. See the Log tab."],
  ])("shows a note for %s without diagnostics", (_, value, note) => {
    render(<ProblemsPanel />);
    setResult(value);
    expect(screen.getByText(note)).toBeTruthy();
    expect(screen.queryByText("Build stopped")).toBeNull();
  });

  it("a cancelled build with errors shows how it ended and no stop note", () => {
    render(<ProblemsPanel />);
    setResult(failed([diag("error", mainPath, 1, "e")], { cancelled: true, durationMs: 3249 }));
    expect(screen.getByTestId("build-status").textContent).toBe("Cancelled · 3.2 s");
    expect(screen.queryByText("Build stopped")).toBeNull();
  });

  it("stays collapsed after a build without errors and opens on the problems after one with errors", () => {
    render(<ProblemsPanel />);
    setResult(failed([diag("error", mainPath, 1, "first")], { log: "This is pdfTeX\n! Undefined control sequence." }));
    fireEvent.click(screen.getByRole("tab", { name: "Log" }));
    const log = panel()!.querySelector("pre")!;
    expect(log.textContent).toContain("! Undefined control sequence.");
    expect(log.getAttribute("dir")).toBe("auto");
    expect(screen.queryByRole("group", { name: "Filter problems" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Collapse panel" }));
    expect(panel()!.querySelector("pre")).toBeNull();
    expect(screen.getByRole("button", { name: "Expand panel" })).toBeTruthy();

    setResult(null);
    setResult(result({ diagnostics: [diag("warning", mainPath, 2, "w")] }));
    expect(screen.getByRole("button", { name: "Expand panel" })).toBeTruthy();
    expect(screen.queryByText("w")).toBeNull();

    setResult(null);
    setResult(failed([diag("error", mainPath, 3, "second")]));
    expect(screen.getByRole("button", { name: "Collapse panel" })).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Problems (1)" }).getAttribute("aria-selected")).toBe("true");
    expect(screen.getByText("second")).toBeTruthy();
  });

  it("draws only the rows in view of a long list, and the rows further down as it scrolls", () => {
    render(<ProblemsPanel />);
    const many = Array.from({ length: 16000 }, (_, i) => diag(i % 400 === 7 ? "error" : "warning", mainPath, i + 1, `problem ${i + 1}`));
    setResult(failed(many));
    expect(screen.getByRole("tab", { name: "Problems (16000)" })).toBeTruthy();
    expect(chip("Error").textContent).toBe("40 Errors");
    const drawn = rows();
    expect(drawn.length).toBeGreaterThan(10);
    expect(drawn.length).toBeLessThan(100);
    expect(drawn[0].textContent).toBe("problem 1main.tex:1");

    // Scrolled to the end, the last rows are drawn and the first are gone.
    const body = drawn[0].closest(".overflow-auto")!;
    act(() => {
      body.scrollTop = 10 ** 7;
      fireEvent.scroll(body);
    });
    const atEnd = rows().map((r) => r.textContent);
    expect(atEnd.length).toBeLessThan(100);
    expect(atEnd.at(-1)).toBe("problem 16000main.tex:16000");
    expect(atEnd).not.toContain("problem 1main.tex:1");

    // The filter applies to the whole list, not to the rows drawn.
    fireEvent.click(chip("Warning"));
    act(() => {
      body.scrollTop = 0;
      fireEvent.scroll(body);
    });
    expect(rows().map((r) => r.textContent).slice(0, 2)).toEqual(["problem 8main.tex:8", "problem 408main.tex:408"]);
  });

  it("draws the lines in view of a long log, and the rest as it scrolls", () => {
    render(<ProblemsPanel />);
    const log = Array.from({ length: 40000 }, (_, i) => `Log line ${i + 1}`).join("\n");
    setResult(failed([diag("error", mainPath, 1, "e")], { log }));
    fireEvent.click(screen.getByRole("tab", { name: "Log" }));
    const pre = () => panel()!.querySelector("pre")!;
    const drawn = () => [...pre().children].map((line) => line.textContent);
    expect(drawn().length).toBeLessThan(200);
    expect(drawn()[0]).toBe("Log line 1\n");
    act(() => {
      pre().parentElement!.scrollTop = 10 ** 8;
      fireEvent.scroll(pre().parentElement!);
    });
    expect(drawn().length).toBeLessThan(200);
    expect(drawn().at(-1)).toBe("Log line 40000\n");
  });

  it("a tab click on a collapsed panel selects the tab and expands it", () => {
    render(<ProblemsPanel />);
    setResult(result({ log: "Output written on main.pdf" }));
    fireEvent.click(screen.getByRole("button", { name: "Collapse panel" }));
    fireEvent.click(screen.getByRole("tab", { name: "Log" }));
    expect(screen.getByText("Output written on main.pdf")).toBeTruthy();
  });
});

describe("in the one-pane layout", () => {
  it("sits under the editor in the editor pane", () => {
    useAppStore.setState({ currentFile: mainPath, fileContent: "x" });
    render(<NarrowLayout />);
    setResult(failed([diag("error", mainPath, 1, "e")]));
    const pane = screen.getByTestId("source-editor").closest(".absolute")!;
    expect(pane.hasAttribute("hidden")).toBe(false);
    expect(within(pane as HTMLElement).getByRole("region", { name: "Problems" })).toBeTruthy();
  });
});

describe("going to a problem", () => {
  const selectedText = () => {
    const view = getEditorView()!;
    const { from, to } = view.state.selection.main;
    return view.state.sliceDoc(from, to);
  };

  const showEditorWithProblems = (diagnostics: Diagnostic[]) => {
    render(
      <>
        <SourceEditor />
        <ProblemsPanel />
      </>,
    );
    setResult(failed(diagnostics));
  };

  const clickAndSettle = (title: string) =>
    act(async () => {
      fireEvent.click(screen.getByTitle(title));
      await settle();
    });

  it("saves the open file, opens the problem's file, selects and marks its line", async () => {
    const bridge = scriptBridge({
      write_file: (a) => ({ success: true, path: a.path }),
      read_file: () => ({ content: "\\chapter{مقدمة}\n\\foo here\nend" }),
    });
    useAppStore.setState({
      currentProject: { path: root } as never,
      currentFile: mainPath,
      fileContent: "\\input{chapters/intro}\nedited",
      savedContent: "\\input{chapters/intro}",
    });
    showEditorWithProblems([diag("error", chapterPath, 2, "Undefined control sequence.")]);
    expect(document.querySelector(".cm-diag-line")).toBeNull();
    await clickAndSettle("Go to intro.tex:2");
    expect(bridge.names()).toEqual(["write_file", "read_file"]);
    expect(bridge.argsOf("write_file")).toEqual([
      { path: mainPath, content: "\\input{chapters/intro}\nedited", expected: "\\input{chapters/intro}" },
    ]);
    expect(useAppStore.getState().currentFile).toBe(chapterPath);
    expect(selectedText()).toBe("\\foo here");
    const marked = document.querySelector(".cm-diag-error")!;
    expect(marked.textContent).toBe("\\foo here");
    expect(marked.getAttribute("title")).toBe("Undefined control sequence.");
  });

  it("after lines are typed above a problem its row and its click follow the mark, also after a visit elsewhere", async () => {
    const disk: Record<string, string> = { [mainPath]: "a\n\\bad\nc", [chapterPath]: "\\foo" };
    scriptBridge({
      write_file: (a) => {
        disk[a.path as string] = a.content as string;
        return { success: true, path: a.path };
      },
      read_file: (a) => ({ content: disk[a.path as string], path: a.path }),
    });
    useAppStore.setState({ currentProject: { path: root } as never, currentFile: mainPath, fileContent: disk[mainPath], savedContent: disk[mainPath] });
    showEditorWithProblems([diag("error", mainPath, 2, "Undefined control sequence."), diag("error", chapterPath, 1, "Undefined control sequence.")]);
    act(() => getEditorView()!.dispatch({ changes: { from: 0, insert: "new\nlines\n" } }));

    expect(rows().map((r) => r.title)).toEqual(["Go to main.tex:4", "Go to intro.tex:1"]);
    expect(rows()[0].textContent).toContain("main.tex:4");
    await clickAndSettle("Go to main.tex:4");
    expect(selectedText()).toBe("\\bad");

    await clickAndSettle("Go to intro.tex:1");
    expect(useAppStore.getState().currentFile).toBe(chapterPath);
    await clickAndSettle("Go to main.tex:4");
    expect(useAppStore.getState().currentFile).toBe(mainPath);
    expect(selectedText()).toBe("\\bad");
    expect(document.querySelector(".cm-diag-error")!.textContent).toBe("\\bad");
  });

  it("a problem in a file outside the project says where the file belongs, names no folder, and opens nothing", async () => {
    const bridge = scriptBridge({});
    useAppStore.setState({ currentProject: { path: root } as never, currentFile: mainPath, fileContent: "a", savedContent: "a" });
    const fontspec = "/usr/share/texlive/texmf-dist/tex/latex/fontspec/fontspec.sty";
    showEditorWithProblems([
      { ...diag("error", fontspec, 45, "Fatal Package fontspec Error: requires XeTeX or LuaTeX."), outsideProject: "texInstallation" },
      { ...diag("warning", "/srv/shared/macros.tex", 3, "Old macro."), outsideProject: "elsewhere" },
    ]);
    expect(rows().map((r) => [(r as HTMLButtonElement).disabled, r.getAttribute("title"), r.textContent])).toEqual([
      [
        true,
        "fontspec.sty belongs to the TeX installation, not to this project: it is not opened here",
        "Fatal Package fontspec Error: requires XeTeX or LuaTeX.fontspec.sty:45TeX installation · not opened",
      ],
      [true, "macros.tex lies outside this project: it is not opened here", "Old macro.macros.tex:3outside the project · not opened"],
    ]);
    expect(panel()!.textContent).not.toContain("/usr/share");
    await act(async () => {
      for (const row of rows()) fireEvent.click(row);
      await settle();
    });
    expect([bridge.calls, useAppStore.getState().error, useAppStore.getState().currentFile]).toEqual([[], null, mainPath]);
  });

  it("a problem without a file reveals its line in the open file", async () => {
    const bridge = scriptBridge({});
    useAppStore.setState({ currentFile: mainPath, fileContent: "a\nb\nc", savedContent: "a\nb\nc" });
    showEditorWithProblems([diag("error", null, 3, "Missing $ inserted.")]);
    expect(document.querySelector(".cm-diag-line")).toBeNull();
    await clickAndSettle("Go to line 3");
    expect(bridge.calls).toEqual([]);
    expect(selectedText()).toBe("c");
  });
});
