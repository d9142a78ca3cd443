import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { symbolCategories } from "../../lib/latex";
import { closeEditors, openEditor, shown } from "../../test/editorFixture";
import { filterPalette } from "./paletteFilter";
import { SymbolPalette } from "./SymbolPalette";
import { renderSymbolHtml, snippetPlainText } from "./symbolText";

const clipboard = { writeText: vi.fn<(text: string) => Promise<void>>() };

beforeEach(() => {
  clipboard.writeText.mockReset().mockResolvedValue(undefined);
  Object.defineProperty(navigator, "clipboard", { value: clipboard, configurable: true });
});

afterEach(() => {
  cleanup();
  closeEditors();
  vi.useRealTimers();
});

const names = (query: string) =>
  filterPalette(symbolCategories, query).map(({ category, items }) => [category.name, items.map((i) => i.n)]);

describe("palette search", () => {
  it.each(["leq", "LEQ", "  leq "])("%j finds the relations holding it, whatever the case and spaces", (query) => {
    const found = filterPalette(symbolCategories, query);
    expect(found.map((s) => s.category.name)).toEqual(["Relations"]);
    expect(found[0].items[0].t).toBe("\\leq");
    expect(found[0].items.every((i) => i.t.includes("leq") || i.n.includes("leq"))).toBe(true);
  });

  it("matches labels as well as templates, in catalogue order", () => {
    expect(names("integral")).toEqual([
      ["Structures", ["definite integral", "integral", "double integral", "contour integral"]],
    ]);
  });

  it("shows the empty-result text with the query as typed and hides the categories until cleared", () => {
    render(<SymbolPalette />);
    fireEvent.click(screen.getByRole("button", { name: symbolCategories[2].name }));
    const search = screen.getByRole("textbox", { name: "Search symbols" });
    fireEvent.change(search, { target: { value: " zzz " } });
    expect(screen.getByText("Nothing matches “ zzz ”.")).toBeTruthy();
    expect(screen.queryByRole("group", { name: "Categories" })).toBeNull();
    fireEvent.change(search, { target: { value: "" } });
    expect(screen.getByRole("button", { name: symbolCategories[2].name }).getAttribute("aria-pressed")).toBe("true");
  });
});

describe("palette texts", () => {
  it("copies templates with fields filled by their own text", () => {
    expect(snippetPlainText("\\sum_{${i=1}}^{${n}} ${}")).toBe("\\sum_{i=1}^{n} ");
    expect(snippetPlainText("\\frac{${1:a}}{#{b}}")).toBe("\\frac{a}{b}");
  });

  it("draws each distinct text once and shows broken TeX as KaTeX's error", () => {
    const first = renderSymbolHtml("\\alpha");
    expect(first).toContain("katex");
    expect(renderSymbolHtml("\\alpha")).toBe(first);
    expect(renderSymbolHtml("\\frac{")).toContain("katex-error");
  });
});

describe("clicking a tile", () => {
  const doc = (body: string, preamble = "") => `\\documentclass{article}\n${preamble}\\begin{document}\n${body}\n\\end{document}`;

  async function click(name: string) {
    const tile = screen.getByRole("button", { name });
    const press = fireEvent.mouseDown(tile);
    await act(async () => {
      fireEvent.click(tile);
    });
    return press;
  }

  it("inserts in math, adds the package, copies the code and keeps the editor's focus", async () => {
    const view = openEditor(doc("A |B"));
    render(<SymbolPalette />);
    fireEvent.change(screen.getByRole("textbox", { name: "Search symbols" }), { target: { value: "nmid" } });
    const pressDefault = await click("does not divide");
    expect(pressDefault).toBe(false);
    expect(shown(view)).toBe(doc("A $\\nmid$|B", "\\usepackage{amssymb}\n"));
    expect(clipboard.writeText).toHaveBeenCalledWith("\\nmid");
    expect(screen.getByRole("status").textContent).toBe("Inserted and copied\\nmid");
  });

  it("shows a multi-line item's code on one line while copying its line breaks", async () => {
    openEditor(doc("|"));
    render(<SymbolPalette />);
    fireEvent.change(screen.getByRole("textbox", { name: "Search symbols" }), { target: { value: "pmatrix" } });
    const matrix = screen.getAllByRole("button").find((b) => b.title.includes("\\begin{pmatrix}\n\t… & …"))!;
    await act(async () => {
      fireEvent.click(matrix);
    });
    expect(clipboard.writeText.mock.calls[0][0]).toBe("\\begin{pmatrix}\n\ta & b \\\\\n\tc & d\n\\end{pmatrix}");
    expect(screen.getByRole("status").textContent).toContain("\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}");
  });

  it("says Copied without an editor, and keeps the status 2000 ms after the last click", async () => {
    vi.useFakeTimers();
    render(<SymbolPalette />);
    await click("alpha");
    expect(screen.getByRole("status").textContent).toBe("Copied\\alpha");
    await act(async () => vi.advanceTimersByTime(1500));
    await click("beta");
    await act(async () => vi.advanceTimersByTime(1500));
    expect(screen.getByRole("status").textContent).toBe("Copied\\beta");
    await act(async () => vi.advanceTimersByTime(500));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("falls back to the page's copy command, and shows nothing when that fails too", async () => {
    clipboard.writeText.mockRejectedValue(new Error("refused"));
    const execCommand = vi.fn(() => true);
    Object.defineProperty(document, "execCommand", { value: execCommand, configurable: true });
    const view = openEditor(doc("|"));
    render(<SymbolPalette />);
    await click("alpha");
    expect(execCommand).toHaveBeenCalledWith("copy");
    expect(screen.getByRole("status").textContent).toBe("Inserted and copied\\alpha");
    expect(document.querySelector("textarea")).toBeNull();

    cleanup();
    execCommand.mockReturnValue(false);
    render(<SymbolPalette />);
    await click("beta");
    expect(view.state.doc.toString()).toContain("$\\beta$");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("describes the pointed item in the footer, with the package it needs", () => {
    render(<SymbolPalette />);
    fireEvent.change(screen.getByRole("textbox", { name: "Search symbols" }), { target: { value: "nmid" } });
    fireEvent.mouseEnter(screen.getByRole("button", { name: "does not divide" }));
    expect(screen.getByText("needs amssymb (added automatically)")).toBeTruthy();
  });
});
