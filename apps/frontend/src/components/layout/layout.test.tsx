import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, scriptBridge, settle } from "../../test/bridge";
import { result, root } from "../../test/fixtures";
import { useAppStore } from "../../store";
import { Tooltip } from "../ui/Tooltip";
import { NarrowLayout } from "./NarrowLayout";
import { SidebarResizer } from "./SidebarResizer";
import { Toolbar } from "./Toolbar";
import { handleGlobalKey } from "./useGlobalShortcuts";

const mainPath = `${root}/main.tex`;

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__VELLORA_IPC__;
});

function press(init: KeyboardEventInit) {
  const event = new KeyboardEvent("keydown", { cancelable: true, ...init });
  handleGlobalKey(event);
  return event;
}

describe("keyboard shortcuts", () => {
  it("Control+S and Control+Shift+S save the open file with the text at the key press", async () => {
    const bridge = scriptBridge({ write_file: (a) => ({ success: true, path: a.path }) });
    useAppStore.setState({ currentFile: mainPath, fileContent: "typed", savedContent: "read" });
    expect(press({ key: "s", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(press({ key: "S", ctrlKey: true, shiftKey: true }).defaultPrevented).toBe(true);
    await settle();
    // Each names what the file held when it was read, then when it was last written.
    expect(bridge.argsOf("write_file")).toEqual([
      { path: mainPath, content: "typed", expected: "read" },
      { path: mainPath, content: "typed", expected: "typed" },
    ]);
  });

  it("F5 never reloads; without a file or while compiling it does nothing else", async () => {
    const bridge = scriptBridge({});
    expect(press({ key: "F5" }).defaultPrevented).toBe(true);
    useAppStore.setState({ currentFile: mainPath, isCompiling: true });
    expect(press({ key: "F5", shiftKey: true }).defaultPrevented).toBe(true);
    await settle();
    expect(bridge.calls).toEqual([]);
  });

  it("F5 saves, and compiles once the save has finished", async () => {
    const write = deferred<unknown>();
    const bridge = scriptBridge({ write_file: () => write.promise, compile_document: () => result() });
    useAppStore.setState({ currentProject: { path: root } as never, currentFile: mainPath, fileContent: "x" });
    press({ key: "F5" });
    await settle();
    expect(bridge.names()).toEqual(["write_file"]);
    write.resolve({ success: true, path: mainPath });
    await settle();
    // The build then lists the project's files, as each build does when it ends.
    expect(bridge.names()).toEqual(["write_file", "compile_document", "list_directory"]);
  });
});

// A build after a save that failed would read the old text from disk and show its result as the
// result of the text in the editor, and starting it would wipe the reason from the error bar. The
// earlier build's badge goes too: beside the refusal, its OK would read as this build's; the
// preview keeps the earlier PDF, as after any build that failed.
describe("a build after a failed save", () => {
  const refusal = "Failed to write file 'main.tex': the disk is full";
  const compileButton = (): void => {
    fireEvent.click(screen.getByText("Compile"));
  };
  const f5 = (): void => {
    press({ key: "F5" });
  };

  it.each([
    ["F5, built on this device", "local", f5],
    ["F5, built on the server", "server", f5],
    ["the Compile button, built on this device", "local", compileButton],
    ["the Compile button, built on the server", "server", compileButton],
  ] as const)("%s: nothing is built and the reason stays", async (_, compileMode, start) => {
    let refuse = true;
    const bridge = scriptBridge({
      detect_latex_installation: () => ({ engines: [], miktexPath: null, synctexAvailable: false }),
      write_file: (a) => (refuse ? Promise.reject(refusal) : { success: true, path: a.path }),
      compile_document: () => result(),
      remote_compile: () => result(),
    });
    useAppStore.setState({
      currentProject: { path: root, name: "Thesis" } as never,
      currentFile: mainPath,
      fileContent: "NEWWORDS",
      savedContent: "Old intro text.",
      cloudSettings: { serverUrl: "http://127.0.0.1:8747", compileMode, autoSync: false },
      compileResult: result(),
      compiledFile: mainPath,
      pdfPath: `${root}/main.pdf`,
      pdfRevision: 3,
    });
    render(<Toolbar />);
    expect(screen.getByTestId("compile-badge").textContent).toBe("OK");
    start();
    await act(settle);
    const s = useAppStore.getState();
    expect(bridge.names().filter((name) => name !== "detect_latex_installation")).toEqual(["write_file"]);
    expect([s.error, s.isCompiling, s.compileResult]).toEqual([refusal, false, null]);
    expect(screen.queryByTestId("compile-badge")).toBeNull();
    expect([s.pdfPath, s.pdfRevision]).toEqual([`${root}/main.pdf`, 3]);
    expect(screen.getByTestId("unsaved-mark")).toBeTruthy();

    // Once the save goes through, the same key or button builds.
    refuse = false;
    useAppStore.getState().setError(null);
    start();
    await act(settle);
    expect([useAppStore.getState().savedContent, useAppStore.getState().compiledFile]).toEqual(["NEWWORDS", mainPath]);
  });

  // The disk holds the text shown: a read-only file builds as it is.
  it("without edits, a refused save still builds", async () => {
    const bridge = scriptBridge({
      write_file: () => Promise.reject("'main.tex' is read-only"),
      compile_document: () => result(),
    });
    useAppStore.setState({ currentProject: { path: root } as never, currentFile: mainPath, fileContent: "text", savedContent: "text" });
    press({ key: "F5" });
    await settle();
    expect(bridge.names()).toEqual(["write_file", "compile_document", "list_directory"]);
  });
});

describe("Tooltip", () => {
  it("shows after 400 ms of hovering and hides at once on leaving", () => {
    vi.useFakeTimers();
    render(
      <Tooltip content="Save  Ctrl+S" side="bottom">
        <button type="button">Save</button>
      </Tooltip>,
    );
    const box = screen.getByRole("button").parentElement as HTMLElement;
    fireEvent.mouseEnter(box);
    act(() => vi.advanceTimersByTime(399));
    expect(screen.queryByRole("tooltip")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole("tooltip").textContent).toBe("Save  Ctrl+S");
    fireEvent.mouseLeave(box);
    expect(screen.queryByRole("tooltip")).toBeNull();

    fireEvent.mouseEnter(box);
    act(() => vi.advanceTimersByTime(200));
    fireEvent.mouseLeave(box);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByRole("tooltip")).toBeNull();
  });
});

describe("Tooltip goes away", () => {
  function twoButtons() {
    vi.useFakeTimers();
    render(
      <>
        <Tooltip content="First">
          <button type="button">one</button>
        </Tooltip>
        <Tooltip content="Second">
          <button type="button">two</button>
        </Tooltip>
      </>,
    );
    const [one, two] = screen.getAllByRole("button").map((b) => b.parentElement as HTMLElement);
    const hover = (box: HTMLElement) => {
      fireEvent.mouseEnter(box);
      act(() => vi.advanceTimersByTime(400));
    };
    const shown = () => screen.queryAllByRole("tooltip").map((t) => t.textContent);
    return { one, two, hover, shown };
  }

  it.each<[string, () => void]>([
    ["a click on its button", () => fireEvent.mouseDown(screen.getAllByRole("button")[0])],
    ["a key pressed anywhere", () => fireEvent.keyDown(document.body, { key: "a" })],
    // No leave event comes when the button moves or turns disabled under a resting pointer.
    ["the pointer moving away without a leave event", () => fireEvent.mouseMove(document.body, { clientX: 500, clientY: 500 })],
    ["the window losing focus", () => fireEvent.blur(window)],
  ])("on %s, and does not come back while the pointer rests", (_name, act_) => {
    const { one, hover, shown } = twoButtons();
    // jsdom lays nothing out: the button's box is set here, the pointer inside it.
    one.getBoundingClientRect = () => DOMRect.fromRect({ x: 0, y: 0, width: 20, height: 20 });
    hover(one);
    fireEvent.mouseMove(document.body, { clientX: 5, clientY: 5 });
    expect(shown()).toEqual(["First"]);
    act(act_);
    expect(shown()).toEqual([]);
    act(() => vi.advanceTimersByTime(2000));
    expect(shown()).toEqual([]);
  });

  it("a key pressed before it shows keeps it from showing", () => {
    const { one, shown } = twoButtons();
    fireEvent.mouseEnter(one);
    act(() => vi.advanceTimersByTime(200));
    fireEvent.keyDown(document.body, { key: "a" });
    act(() => vi.advanceTimersByTime(1000));
    expect(shown()).toEqual([]);
  });

  it("shows one at a time", () => {
    const { one, two, hover, shown } = twoButtons();
    hover(one);
    hover(two);
    expect(shown()).toEqual(["Second"]);
  });
});

describe("SidebarResizer", () => {
  function Harness({ start }: { start: number }) {
    const [width, setWidth] = useState(start);
    return <SidebarResizer width={width} onResize={setWidth} />;
  }
  const width = () => Number(screen.getByRole("separator").getAttribute("aria-valuenow"));

  it("moves by 16 with the arrows, jumps to the limits with Home and End, resets on double-click", () => {
    render(<Harness start={240} />);
    const handle = screen.getByRole("separator");
    fireEvent.keyDown(handle, { key: "ArrowLeft" });
    expect(width()).toBe(224);
    fireEvent.keyDown(handle, { key: "ArrowRight" });
    fireEvent.keyDown(handle, { key: "ArrowRight" });
    expect(width()).toBe(256);
    fireEvent.keyDown(handle, { key: "End" });
    fireEvent.keyDown(handle, { key: "ArrowRight" });
    expect(width()).toBe(480);
    fireEvent.keyDown(handle, { key: "Home" });
    fireEvent.keyDown(handle, { key: "ArrowLeft" });
    expect(width()).toBe(160);
    fireEvent.doubleClick(handle);
    expect(width()).toBe(240);
  });

  it("follows a drag and stops at the limits", () => {
    render(<Harness start={240} />);
    const handle = screen.getByRole("separator");
    fireEvent.pointerDown(handle, { clientX: 300, pointerId: 1 });
    act(() => void handle.dispatchEvent(Object.assign(new MouseEvent("pointermove", { clientX: 350 }), { pointerId: 1 })));
    expect(width()).toBe(290);
    act(() => void handle.dispatchEvent(Object.assign(new MouseEvent("pointermove", { clientX: 2000 }), { pointerId: 1 })));
    expect(width()).toBe(480);
    act(() => void handle.dispatchEvent(Object.assign(new MouseEvent("pointermove", { clientX: -2000 }), { pointerId: 1 })));
    expect(width()).toBe(160);
    act(() => void handle.dispatchEvent(Object.assign(new MouseEvent("pointerup", {}), { pointerId: 1 })));
    act(() => void handle.dispatchEvent(Object.assign(new MouseEvent("pointermove", { clientX: 350 }), { pointerId: 1 })));
    expect(width()).toBe(160);
  });
});

describe("NarrowLayout", () => {
  const visiblePane = () => {
    const current = screen.getAllByRole("button").find((b) => b.getAttribute("aria-current") === "page");
    return current?.textContent;
  };

  it("shows the editor for a newly opened file and the PDF for a new PDF", () => {
    render(<NarrowLayout />);
    expect(visiblePane()).toBe("Files");
    act(() => useAppStore.setState({ currentFile: mainPath }));
    expect(visiblePane()).toBe("Editor");
    act(() => useAppStore.setState({ pdfPath: `${root}/main.pdf`, pdfRevision: 1 }));
    expect(visiblePane()).toBe("PDF");
    act(() => useAppStore.setState({ currentFile: null }));
    expect(visiblePane()).toBe("PDF");
    fireEvent.click(screen.getByText("Files", { selector: "nav button" }));
    expect(visiblePane()).toBe("Files");
  });
});

describe("Toolbar", () => {
  it("shows the unsaved mark, the stop button while compiling, and the result badge", async () => {
    const run = deferred<unknown>();
    scriptBridge({
      detect_latex_installation: () => ({ engines: [], miktexPath: null, synctexAvailable: false }),
      write_file: (a) => ({ success: true, path: a.path }),
      compile_document: () => run.promise,
      cancel_compile: () => true,
    });
    useAppStore.setState({
      currentProject: { path: root, name: "Thesis" } as never,
      currentFile: mainPath,
      fileContent: "a",
      savedContent: "a",
    });
    render(<Toolbar />);
    expect(screen.queryByTestId("unsaved-mark")).toBeNull();
    act(() => useAppStore.getState().updateContent("ab"));
    expect(screen.getByTestId("unsaved-mark").getAttribute("title")).toBe("Unsaved changes");

    expect(screen.queryByLabelText("Stop compilation")).toBeNull();
    fireEvent.click(screen.getByText("Compile"));
    await act(settle);
    expect(screen.queryByTestId("unsaved-mark")).toBeNull();
    expect(screen.getByText("Compiling…")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Stop compilation"));
    await act(async () => {
      run.resolve(result({ success: false, outputPdf: null, cancelled: true }));
      await settle();
    });
    expect(screen.queryByLabelText("Stop compilation")).toBeNull();
    expect(screen.getByTestId("compile-badge").textContent).toBe("Cancelled");
  });
});

describe("Toolbar's open file", () => {
  it.each([
    ["a file at the root", mainPath, "main.tex", "auto"],
    ["a file in a folder, as the project names it", `${root}/chapters/sections/annexe.tex`, "chapters/sections/annexe.tex", "ltr"],
    ["a file outside the project, by its name", "/tmp/notes.tex", "notes.tex", "auto"],
  ])("%s", (_, currentFile, shown, dir) => {
    scriptBridge({ detect_latex_installation: () => ({ engines: [], miktexPath: null, synctexAvailable: false }) });
    useAppStore.setState({ currentProject: { path: root, name: "Thesis" } as never, currentFile });
    render(<Toolbar />);
    const name = screen.getByTestId("open-file-name");
    expect([name.textContent, name.getAttribute("dir")]).toEqual([shown, dir]);
  });
});
