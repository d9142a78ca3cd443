import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { deferred, scriptBridge, settle, type Handler } from "../../test/bridge";
import { useAppStore } from "../../store";
import { setEditorView } from "../editor/editorBridge";
import { setViewCentreProvider, showInPdf, showSource, showSourceOfView } from "./syncTex";

const pdfPath = "/p/main.pdf";
const mainPath = "/p/main.tex";
const text = Array.from({ length: 20 }, (_, i) => `line ${i + 1} text`).join("\n");
let view: EditorView;

function cursorAt(line: number, column: number) {
  const pos = view.state.doc.line(line).from + column;
  view.dispatch({ selection: { anchor: pos } });
}

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  useAppStore.setState({ pdfPath, currentFile: mainPath, fileContent: text, savedContent: text });
  view = new EditorView({ state: EditorState.create({ doc: text }), parent: document.body });
  setEditorView(view);
});

afterEach(() => {
  setEditorView(null);
  setViewCentreProvider(null);
  view.destroy();
  delete window.__VELLORA_IPC__;
});

describe("Show in PDF", () => {
  it.each([
    [1, 0],
    [12, 3],
  ])("sends the cursor at line %i, column %i, and hands the boxes to the preview", async (line, column) => {
    const box = { page: 2, h: 72, v: 100, width: 30, height: 8 };
    const bridge = scriptBridge({ synctex_forward: () => [box] });
    cursorAt(line, column);
    expect(await showInPdf()).toBe(true);
    expect(bridge.argsOf("synctex_forward")).toEqual([{ pdfPath, sourcePath: mainPath, line, column, waitForReading: false }]);
    expect(useAppStore.getState().pdfHighlight).toEqual({ boxes: [box], nonce: 1 });
    await showInPdf();
    expect(useAppStore.getState().pdfHighlight?.nonce).toBe(2);
  });

  it.each<[string, Handler, string]>([
    ["no position", () => [], "Line 4 has no position in the PDF (empty line, comment, preamble, or not compiled yet)."],
    [
      "a refusal",
      () => Promise.reject("No SyncTeX data for this PDF. Compile the document first."),
      "Show in PDF: No SyncTeX data for this PDF. Compile the document first.",
    ],
  ])("reports %s in the error bar", async (_, handler, message) => {
    scriptBridge({ synctex_forward: handler });
    cursorAt(4, 0);
    expect(await showInPdf()).toBe(false);
    expect(useAppStore.getState().error).toBe(message);
    expect(useAppStore.getState().pdfHighlight).toBeNull();
  });

  it("a search that finds the line takes the message of an earlier one that did not away", async () => {
    let boxes: unknown[] = [];
    scriptBridge({ synctex_forward: () => boxes });
    cursorAt(4, 0);
    await showInPdf();
    expect(useAppStore.getState().error).toMatch(/^Line 4 has no position/);
    boxes = [{ page: 1, h: 72, v: 100, width: 30, height: 8 }];
    cursorAt(5, 0);
    expect(await showInPdf()).toBe(true);
    expect(useAppStore.getState().error).toBeNull();
  });

  it("does nothing without a PDF or an editor", async () => {
    const bridge = scriptBridge({});
    setEditorView(null);
    expect(await showInPdf()).toBe(false);
    setEditorView(view);
    useAppStore.setState({ pdfPath: null });
    expect(await showInPdf()).toBe(false);
    expect(bridge.calls).toEqual([]);
  });
});

describe("Show source", () => {
  it("opens another file of the project at the line, saving the open one first", async () => {
    const bridge = scriptBridge({
      synctex_inverse: () => ({ file: "/p/chapter.tex", line: 7, column: null }),
      write_file: (a) => ({ success: true, path: a.path }),
      read_file: (a) => ({ path: a.path, content: "chapter text" }),
    });
    useAppStore.setState({ fileContent: `${text}\nunsaved` });
    await showSource(3, 72.5, 140);
    await settle();
    expect(bridge.argsOf("synctex_inverse")).toEqual([{ pdfPath, page: 3, x: 72.5, y: 140, waitForReading: false }]);
    expect(bridge.names()).toEqual(["synctex_inverse", "write_file", "read_file"]);
    expect(useAppStore.getState().currentFile).toBe("/p/chapter.tex");
    expect(useAppStore.getState().reveal).toMatchObject({ path: "/p/chapter.tex", line: 7 });
  });

  it("is silent when nothing is found and reports a refusal", async () => {
    scriptBridge({ synctex_inverse: () => null });
    await showSource(1, 0, 0);
    expect(useAppStore.getState().error).toBeNull();
    expect(useAppStore.getState().reveal).toBeNull();
    scriptBridge({ synctex_inverse: () => Promise.reject("Access denied: '/etc/x.tex' is outside the open project") });
    await showSource(1, 0, 0);
    expect(useAppStore.getState().error).toBe("Show source: Access denied: '/etc/x.tex' is outside the open project");
  });

  it("of the view asks the preview for the point in its middle", async () => {
    const bridge = scriptBridge({ synctex_inverse: () => null });
    await showSourceOfView();
    setViewCentreProvider(() => null);
    await showSourceOfView();
    expect(bridge.calls).toEqual([]);
    setViewCentreProvider(() => ({ page: 2, x: 300, y: 50 }));
    await showSourceOfView();
    expect(bridge.argsOf("synctex_inverse")).toEqual([{ pdfPath, page: 2, x: 300, y: 50, waitForReading: false }]);
  });
});

// A large SyncTeX file's first reading: the native side says at once that it is needed, the preview
// says that the data is being read, input goes on, and the search that waits brings the answer.
describe("A search that waits for a large file's first reading", () => {
  const reading = { reading: true };
  const keyTaken = () => window.__VELLORA_INPUT__?.taken({ kind: "key" }) ?? null;

  it("says so while it waits, then marks the line in the PDF", async () => {
    const box = { page: 2, h: 72, v: 100, width: 30, height: 8 };
    const read = deferred<unknown>();
    const bridge = scriptBridge({ synctex_forward: (a) => (a.waitForReading ? read.promise : reading) });
    cursorAt(4, 0);
    const shown = showInPdf();
    await settle();
    expect(useAppStore.getState().syncTexReadings).toBe(1);
    expect(bridge.argsOf("synctex_forward").map((a) => a.waitForReading)).toEqual([false, true]);
    read.resolve([box]);
    expect(await shown).toBe(true);
    expect(useAppStore.getState().syncTexReadings).toBe(0);
    expect(useAppStore.getState().pdfHighlight?.boxes).toEqual([box]);
  });

  it("lets input go on after a click in the PDF, and holds it again while the line opens", async () => {
    const read = deferred<unknown>();
    const opened = deferred<unknown>();
    scriptBridge({
      synctex_inverse: (a) => (a.waitForReading ? read.promise : reading),
      read_file: (a) => opened.promise.then(() => ({ path: a.path, content: "chapter text" })),
    });
    const shown = showSource(3, 72.5, 140);
    expect(keyTaken()).not.toBeNull();  // held from the click on
    await settle();
    await settle();
    expect(useAppStore.getState().syncTexReadings).toBe(1);
    expect(keyTaken()).toBeNull();  // the data is being read: keys go on
    read.resolve({ file: "/p/chapter.tex", line: 7, column: null });
    await settle();
    expect(keyTaken()).not.toBeNull();  // the line opens
    opened.resolve(null);
    await shown;
    expect(useAppStore.getState().currentFile).toBe("/p/chapter.tex");
    expect(useAppStore.getState().syncTexReadings).toBe(0);
  });

  it("drops its answer when the preview shows another PDF by then", async () => {
    const read = deferred<unknown>();
    scriptBridge({ synctex_forward: (a) => (a.waitForReading ? read.promise : reading) });
    cursorAt(4, 0);
    const shown = showInPdf();
    await settle();
    useAppStore.setState({ pdfPath: "/q/other.pdf" });
    read.resolve([{ page: 1, h: 1, v: 2, width: 3, height: 4 }]);
    expect(await shown).toBe(false);
    expect(useAppStore.getState().pdfHighlight).toBeNull();
  });

  it("keeps only the newest search's answer, and reports a refusal", async () => {
    const reads = [deferred<unknown>(), deferred<unknown>()];
    let waited = 0;
    scriptBridge({
      synctex_inverse: (a) => (a.waitForReading ? reads[waited++].promise : reading),
      read_file: (a) => ({ path: a.path, content: "text" }),
    });
    const older = showSource(1, 10, 10);
    await settle();
    const newer = showSource(1, 20, 20);
    await settle();
    expect(useAppStore.getState().syncTexReadings).toBe(2);
    reads[1].resolve({ file: "/p/newer.tex", line: 2, column: null });
    await newer;
    reads[0].resolve({ file: "/p/older.tex", line: 1, column: null });
    await older;
    expect(useAppStore.getState().currentFile).toBe("/p/newer.tex");

    scriptBridge({
      synctex_inverse: (a) => (a.waitForReading ? Promise.reject("Corrupt SyncTeX data: incorrect data check") : reading),
    });
    await showSource(1, 0, 0);
    expect(useAppStore.getState().error).toBe("Show source: Corrupt SyncTeX data: incorrect data check");
    expect(useAppStore.getState().syncTexReadings).toBe(0);
  });
});
