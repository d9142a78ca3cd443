import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAppStore } from "../../store";
import { closeEditors, openEditor, shown } from "../../test/editorFixture";
import { isMathPreviewEnabled, setMathPreviewEnabled } from "../editor/mathPreview";
import { InsertMenu } from "./InsertMenu";
import { initialMathText, MathPreviewPanel } from "./MathPreviewPanel";

let narrow = false;

beforeEach(() => {
  narrow = false;
  window.matchMedia = ((query: string) => ({
    matches: narrow && query === "(max-width: 767px)",
    addEventListener() {},
    removeEventListener() {},
  })) as unknown as typeof window.matchMedia;
  useAppStore.setState(useAppStore.getInitialState(), true);
  useAppStore.setState({ currentFile: "/p/main.tex" });
});

afterEach(() => {
  cleanup();
  closeEditors();
});

const button = () => screen.getByRole("button", { name: "Insert" });
const dialog = () => screen.queryByRole("dialog", { name: "Insert" });

describe("InsertMenu", () => {
  it("is disabled while no file is open", () => {
    useAppStore.setState({ currentFile: null });
    render(<InsertMenu />);
    expect((button() as HTMLButtonElement).disabled).toBe(true);
  });

  it("opens on the symbols, remembers the last tab, and closes on Escape, outside presses and Close", () => {
    render(
      <>
        <InsertMenu />
        <p>outside</p>
      </>,
    );
    fireEvent.click(button());
    expect(button().getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByRole("tab", { name: "Symbols & snippets" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.click(screen.getByRole("tab", { name: "Quick table" }));
    expect(screen.getByRole("button", { name: "Insert table" })).toBeTruthy();

    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(dialog()).toBeNull();
    fireEvent.click(button());
    expect(screen.getByRole("tab", { name: "Quick table" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.mouseDown(screen.getByRole("tab", { name: "Math preview" }));
    expect(dialog()).not.toBeNull();
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(dialog()).toBeNull();
    fireEvent.click(button());
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(dialog()).toBeNull();
  });

  it("becomes a bottom sheet with short tab names on narrow windows", () => {
    narrow = true;
    render(<InsertMenu />);
    fireEvent.click(button());
    expect(dialog()!.className).toContain("fixed");
    expect(screen.getByRole("tab", { name: "Symbols & snippets" }).textContent).toBe("Symbols");
  });

  it("closes after a table is inserted, and starts the table afresh next time", () => {
    const view = openEditor("\\documentclass{article}\n\\begin{document}\n|\n\\end{document}");
    render(<InsertMenu />);
    fireEvent.click(button());
    fireEvent.click(screen.getByRole("tab", { name: "Quick table" }));
    fireEvent.click(screen.getByRole("button", { name: "2 by 2" }));
    fireEvent.click(screen.getByRole("button", { name: "Insert table" }));
    expect(dialog()).toBeNull();
    expect(view.state.doc.toString()).toContain("\\begin{tabular}{|c|c|}");
    fireEvent.click(button());
    expect(screen.getByTestId("table-size").textContent).toBe("3 rows × 3 columns");
  });
});

describe("MathPreviewPanel", () => {
  it.each([
    ["$$x^2$$", "x^2"],
    ["  $a$ ", "a"],
    ["\\[ b \\]", " b "],
  ])("starts from the selection %j as %j", (selected, expected) => {
    expect(initialMathText(selected)).toBe(expected);
  });

  it("inserts an equation in place of the selection and closes", () => {
    const view = openEditor("Text «$$x^2$$» more");
    let done = 0;
    render(<MathPreviewPanel onDone={() => done++} />);
    const scratch = screen.getByRole("textbox", { name: "LaTeX math code" }) as HTMLTextAreaElement;
    expect(scratch.value).toBe("x^2");
    expect(screen.getByTestId("math-status").textContent).toBe("OK");
    fireEvent.click(screen.getByRole("button", { name: "Insert equation" }));
    expect(shown(view)).toBe("Text \\begin{equation}\n\tx^2\n\\end{equation}| more");
    expect(done).toBe(1);
  });

  it("checks with the preamble's macros, shows errors, and keeps the text for the next opening", () => {
    openEditor("\\documentclass{article}\n\\newcommand{\\R}{\\mathbb{R}}\n\\begin{document}\n|\n\\end{document}");
    render(<MathPreviewPanel onDone={() => {}} />);
    const scratch = () => screen.getByRole("textbox", { name: "LaTeX math code" }) as HTMLTextAreaElement;
    fireEvent.change(scratch(), { target: { value: "x \\in \\R" } });
    expect(screen.getByTestId("math-status").textContent).toBe("OK");
    expect(screen.getByTestId("math-scratch-preview").querySelector(".mathbb")).not.toBeNull();
    fireEvent.change(scratch(), { target: { value: "\\frac{1}{" } });
    expect(screen.getByTestId("math-status").textContent).toBe("Error");
    expect(screen.getByText(/^Unexpected end of input/)).toBeTruthy();
    fireEvent.change(scratch(), { target: { value: "  " } });
    expect(screen.getByTestId("math-status").textContent).toBe("");
    expect((screen.getByRole("button", { name: "Insert $…$" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(scratch(), { target: { value: "y^3" } });
    cleanup();
    closeEditors();
    render(<MathPreviewPanel onDone={() => {}} />);
    expect(scratch().value).toBe("y^3");
  });

  it("draws a formula that overflows KaTeX as red source and stays usable", () => {
    openEditor("\\documentclass{article}\n\\newcommand{\\dup}[1]{\\dup{#1#1}}\n\\begin{document}\n|\n\\end{document}");
    render(<MathPreviewPanel onDone={() => {}} />);
    const scratch = () => screen.getByRole("textbox", { name: "LaTeX math code" }) as HTMLTextAreaElement;
    fireEvent.change(scratch(), { target: { value: "\\dup{x}" } });
    expect(screen.getByTestId("math-status").textContent).toBe("Error");
    expect(screen.getByTestId("math-scratch-preview").querySelector(".katex-error")?.textContent).toBe("\\dup{x}");
    fireEvent.change(scratch(), { target: { value: "x^2" } });
    expect(screen.getByTestId("math-status").textContent).toBe("OK");
  });

  it("switches the live preview preference", () => {
    setMathPreviewEnabled(true, null);
    render(<MathPreviewPanel onDone={() => {}} />);
    act(() => {
      fireEvent.click(screen.getByRole("checkbox", { name: "Live preview in the editor when the cursor is inside math" }));
    });
    expect(isMathPreviewEnabled()).toBe(false);
    setMathPreviewEnabled(true, null);
  });
});
