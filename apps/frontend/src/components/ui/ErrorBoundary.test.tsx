import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scriptBridge, settle } from "../../test/bridge";
import { root } from "../../test/fixtures";
import { useAppStore } from "../../store";
import { ErrorBoundary, page } from "./ErrorBoundary";

const mainPath = `${root}/main.tex`;
const armed = { current: true };

/** A pane that fails while drawing as long as it is armed. */
function FailingPane() {
  if (armed.current) throw new RangeError("Maximum call stack size exceeded");
  return <p>pane content</p>;
}

function renderPanes() {
  return render(
    <>
      <ErrorBoundary area="editor">
        <FailingPane />
      </ErrorBoundary>
      <p>other pane</p>
    </>,
  );
}

beforeEach(() => {
  armed.current = true;
  useAppStore.setState(useAppStore.getInitialState(), true);
  useAppStore.setState({ currentFile: mainPath, fileContent: "typed, not saved", savedContent: "saved" });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  delete window.__VELLORA_IPC__;
});

describe("ErrorBoundary", () => {
  it("shows the failure in the pane's place, keeps the other panes and the unsaved text", () => {
    renderPanes();
    expect(screen.getByRole("alert").textContent).toContain("Something went wrong in the editor.");
    expect(screen.getByText("RangeError: Maximum call stack size exceeded")).toBeTruthy();
    expect(screen.getByText("other pane")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toContain("Your unsaved changes to main.tex are kept.");
    expect(useAppStore.getState().fileContent).toBe("typed, not saved");
  });

  it("saves the unsaved text, then reloads", async () => {
    const bridge = scriptBridge({ write_file: (a) => ({ success: true, path: a.path }) });
    const reload = vi.spyOn(page, "reload").mockImplementation(() => {});
    renderPanes();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Save and reload" }));
      await settle();
    });
    expect(bridge.argsOf("write_file")).toEqual([{ path: mainPath, content: "typed, not saved", expected: "saved" }]);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("does not reload when the save fails, and says why", async () => {
    scriptBridge({ write_file: () => Promise.reject("Failed to write file 'main.tex': the disk is full") });
    const reload = vi.spyOn(page, "reload").mockImplementation(() => {});
    renderPanes();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Save and reload" }));
      await settle();
    });
    expect(reload).not.toHaveBeenCalled();
    expect(screen.getByText(/^Could not save: Failed to write file/)).toBeTruthy();
    expect(useAppStore.getState().fileContent).toBe("typed, not saved");
  });

  it("draws the pane again on Try again, and only reloads when nothing is unsaved", () => {
    useAppStore.setState({ savedContent: "typed, not saved" });
    renderPanes();
    expect(screen.getByRole("button", { name: "Reload" })).toBeTruthy();
    armed.current = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("pane content")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
