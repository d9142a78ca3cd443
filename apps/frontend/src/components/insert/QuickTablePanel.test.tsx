import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { runScopeHandlers } from "@codemirror/view";
import { closeEditors, openEditor, shown } from "../../test/editorFixture";
import { QuickTablePanel } from "./QuickTablePanel";

afterEach(() => {
  cleanup();
  closeEditors();
});

const doc = (body: string, preamble = "") => `\\documentclass{article}\n${preamble}\\begin{document}\n${body}\n\\end{document}`;

function insert() {
  fireEvent.click(screen.getByRole("button", { name: "Insert table" }));
}

describe("QuickTablePanel", () => {
  it("inserts the default table with fields, Tab going from the caption to the label to the first cell", () => {
    const view = openEditor(doc("|"));
    render(<QuickTablePanel onDone={() => {}} />);
    insert();
    const text = view.state.doc.toString();
    expect(text).toContain("\\begin{table}[htbp]\n  \\centering\n  \\caption{}\n  \\label{tab:}\n  \\begin{tabular}{|c|c|c|}\n    \\hline\n     &  &  \\\\");
    expect(shown(view)).toContain("\\caption{|}");
    const tab = () => runScopeHandlers(view, new KeyboardEvent("keydown", { key: "Tab" }), "editor");
    tab();
    expect(shown(view)).toContain("\\label{tab:|}");
    tab();
    expect(shown(view)).toContain("    \\hline\n    | &  &  \\\\");
  });

  it("takes typed cells, sizes from the grid and booktabs, and adds the package", () => {
    const view = openEditor(doc("|"));
    const onDone = vi.fn();
    render(<QuickTablePanel onDone={onDone} />);
    fireEvent.click(screen.getByRole("button", { name: "2 by 2" }));
    expect(screen.getByTestId("table-size").textContent).toBe("2 rows × 2 columns");
    fireEvent.click(screen.getByRole("radio", { name: "Booktabs" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Table with caption and label" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Row 1, column 1" }), { target: { value: "Name" } });
    fireEvent.change(screen.getByRole("textbox", { name: "Row 2, column 2" }), { target: { value: "50% & more" } });
    expect(screen.getByTestId("table-latex").textContent).toBe(
      "\\begin{tabular}{cc}\n\t\\toprule\n\t\\textbf{Name} &  \\\\\n\t\\midrule\n\t & 50\\% \\& more \\\\\n\t\\bottomrule\n\\end{tabular}",
    );
    insert();
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(view.state.doc.toString()).toBe(
      doc(
        "\\begin{tabular}{cc}\n  \\toprule\n  \\textbf{Name} &  \\\\\n  \\midrule\n   & 50\\% \\& more \\\\\n  \\bottomrule\n\\end{tabular}",
        "\\usepackage{booktabs}\n",
      ),
    );
  });

  it("inserts a cell that looks like a field as plain text, still adding booktabs", () => {
    const view = openEditor(doc("|"));
    render(<QuickTablePanel onDone={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "1 by 2" }));
    fireEvent.click(screen.getByRole("radio", { name: "Booktabs" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Table with caption and label" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Row 1, column 1" }), { target: { value: "${x}" } });
    insert();
    expect(shown(view)).toBe(
      doc("\\begin{tabular}{cc}\n\t\\toprule\n\t\\textbf{${x}} &  \\\\\n\t\\bottomrule\n\\end{tabular}|", "\\usepackage{booktabs}\n"),
    );
  });

  it.each([
    ["Cost in ${x}", "Cost in ${x}"],
    ["#{y} per unit", "#{y} per unit"],
  ])("inserts a table whose caption %s looks like a field as plain text", (caption, kept) => {
    const view = openEditor(doc("|"));
    render(<QuickTablePanel onDone={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "1 by 1" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Caption" }), { target: { value: caption } });
    insert();
    expect(shown(view)).toBe(
      doc(`\\begin{table}[htbp]\n\t\\centering\n\t\\caption{${kept}}\n\t\\label{tab:}\n\t\\begin{tabular}{|c|}\n\t\t\\hline\n\t\t \\\\\n\t\t\\hline\n\t\\end{tabular}\n\\end{table}|`),
    );
  });

  it("keeps the fields when only a cell cut off by a smaller size looks like a field", () => {
    const view = openEditor(doc("|"));
    render(<QuickTablePanel onDone={() => {}} />);
    fireEvent.change(screen.getByRole("textbox", { name: "Row 3, column 3" }), { target: { value: "${x}" } });
    fireEvent.click(screen.getByRole("button", { name: "2 by 2" }));
    insert();
    expect(shown(view)).toContain("\\caption{|}");
    expect(view.state.doc.toString()).not.toContain("${x}");
  });

  it("clamps the size fields, cleans the label and hides cell fields for large tables", () => {
    render(<QuickTablePanel onDone={() => {}} />);
    const rows = screen.getByRole("spinbutton", { name: "Rows" });
    const cols = screen.getByRole("spinbutton", { name: "Columns" });
    fireEvent.change(rows, { target: { value: "99" } });
    expect((rows as HTMLInputElement).value).toBe("40");
    fireEvent.change(rows, { target: { value: "0" } });
    expect((rows as HTMLInputElement).value).toBe("1");
    fireEvent.change(cols, { target: { value: "12" } });
    expect(screen.getByText("Large table: cells are filled in the editor (Tab moves to the next cell).")).toBeTruthy();
    expect(screen.queryByRole("textbox", { name: "Row 1, column 1" })).toBeNull();
    expect(screen.getByTestId("table-latex").textContent).toContain("{|c|c|c|c|c|c|c|c|c|c|c|c|}");
    fireEvent.change(screen.getByRole("textbox", { name: "Label" }), { target: { value: "fig 1" } });
    expect((screen.getByRole("textbox", { name: "Label" }) as HTMLInputElement).value).toBe("fig1");
  });

  it("keeps cell texts cut off by a smaller size", () => {
    render(<QuickTablePanel onDone={() => {}} />);
    fireEvent.change(screen.getByRole("textbox", { name: "Row 3, column 3" }), { target: { value: "kept" } });
    fireEvent.click(screen.getByRole("button", { name: "2 by 2" }));
    expect(screen.getByTestId("table-latex").textContent).not.toContain("kept");
    fireEvent.click(screen.getByRole("button", { name: "3 by 3" }));
    expect((screen.getByRole("textbox", { name: "Row 3, column 3" }) as HTMLInputElement).value).toBe("kept");
  });
});
