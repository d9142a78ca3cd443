import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scriptBridge, settle } from "../../test/bridge";
import { useAppStore } from "../../store";
import { PdfViewer } from "./PdfViewer";

const opened = vi.hoisted(() => ({ destroyed: [] as string[], count: 0, warmUps: 0 }));

// pdf.js does not run under Node: each "document" here has as many Letter pages as the text of
// its bytes says, and draws nothing.
vi.mock("./pdfjs", () => ({
  warmUpPdfjs() {
    opened.warmUps++;
  },
  openPdf(bytes: Uint8Array) {
    const text = new TextDecoder().decode(bytes);
    const name = `doc${++opened.count}`;
    const pageCount = Number(text);
    const page = {
      getViewport: () => ({}),
      render: () => ({ promise: Promise.resolve(), cancel() {} }),
    };
    return {
      promise: Number.isNaN(pageCount)
        ? Promise.reject(Object.assign(new Error("Invalid PDF structure."), { name: "InvalidPDFException" }))
        : Promise.resolve({
            count: pageCount,
            sizes: Array.from({ length: pageCount }, () => ({ width: 612, height: 792 })),
            page: () => page,
          }),
      destroy() {
        opened.destroyed.push(name);
      },
    };
  },
}));

const pdfPath = "/home/ana/thesis/main.pdf";

beforeEach(() => {
  useAppStore.setState(useAppStore.getInitialState(), true);
  opened.destroyed = [];
  opened.count = 0;
  opened.warmUps = 0;
  globalThis.ResizeObserver = class {
    constructor(private readonly callback: ResizeObserverCallback) {}
    observe(target: Element) {
      this.callback([{ target, contentRect: { width: 636.7 } } as ResizeObserverEntry], this as never);
    }
    unobserve() {}
    disconnect() {}
  };
  // jsdom lays nothing out: the preview's scroll area is given the height of a pane.
  Object.defineProperty(HTMLElement.prototype, "clientHeight", {
    configurable: true,
    get(this: HTMLElement) {
      return this.dataset.testid === "pdf-scroll" ? 1000 : 0;
    },
  });
});

afterEach(() => {
  cleanup();
  delete window.__VELLORA_IPC__;
});

const bytesOf = (text: string) => new TextEncoder().encode(text).buffer;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const title = () => screen.getByTestId("pdf-title").textContent;
const pages = () => [...document.querySelectorAll<HTMLElement>(".pdf-page-wrap")];

async function showPdf(answer: () => unknown) {
  const bridge = scriptBridge({ read_pdf: answer });
  render(<PdfViewer />);
  await act(async () => {
    useAppStore.setState({ pdfPath, pdfRevision: 1 });
    await settle();
  });
  await act(settle);
  return bridge;
}

describe("PdfViewer", () => {
  it("starts pdf.js once the project's folder shows a PDF, before the viewer is on screen, not for a project without one", async () => {
    const entry = (name: string) => ({
      name,
      path: `/home/ana/thesis/${name}`,
      isDir: false,
      isFile: true,
      extension: name.split(".").pop() ?? null,
    });
    act(() => useAppStore.setState({ files: [entry("main.tex"), entry("refs.bib")] }));
    expect(opened.warmUps).toBe(0);
    act(() => useAppStore.setState({ files: [entry("main.tex"), entry("main.PDF")] }));
    expect(opened.warmUps).toBe(1);
    render(<PdfViewer />);
    act(() => useAppStore.setState({ files: [entry("main.PDF")] }));
    expect(opened.warmUps).toBe(1);
  });

  it("without a PDF shows the empty state, and only the full-screen button works", () => {
    render(<PdfViewer />);
    expect(title()).toBe("PDF preview");
    expect(screen.getByText("Compile (F5) to see the PDF here")).toBeTruthy();
    expect(["Zoom out", "Zoom in", "Fit width", "Reload PDF"].map((n) => button(n).disabled)).toEqual([true, true, true, true]);
    expect(button("Full screen").disabled).toBe(false);
  });

  it("reads the PDF, names it with its page count and lays out its pages to fit the pane", async () => {
    const bridge = await showPdf(() => bytesOf("2"));
    expect(bridge.argsOf("read_pdf")).toEqual([{ path: pdfPath }]);
    expect(title()).toBe("main.pdf · 2 pages");
    expect(screen.getByTitle(pdfPath).textContent).toBe("main.pdf");
    // (636 − 24) / 612 points: scale 1.
    expect(pages().map((p) => [p.dataset.page, p.dataset.scale, p.style.width])).toEqual([
      ["1", "1", "612px"],
      ["2", "1", "612px"],
    ]);
    expect(button("Fit width").getAttribute("aria-pressed")).toBe("true");
  });

  it("says page for one page, and a new revision replaces the pages", async () => {
    let answer = "1";
    await showPdf(() => bytesOf(answer));
    expect(title()).toBe("main.pdf · 1 page");
    answer = "3";
    await act(async () => {
      useAppStore.setState({ pdfRevision: 2 });
      await settle();
    });
    await act(settle);
    expect(title()).toBe("main.pdf · 3 pages");
    expect(pages()).toHaveLength(3);
    expect(opened.destroyed).toEqual(["doc1"]);
  });

  it("zooms by steps and back to fit", async () => {
    await showPdf(() => bytesOf("1"));
    fireEvent.click(button("Zoom in"));
    expect(screen.getByTestId("pdf-zoom").textContent).toBe("125%");
    expect(button("Fit width").getAttribute("aria-pressed")).toBe("false");
    await act(settle);
    expect(pages()[0].dataset.scale).toBe("1.25");
    fireEvent.click(button("Zoom out"));
    fireEvent.click(button("Zoom out"));
    expect(screen.getByTestId("pdf-zoom").textContent).toBe("75%");
    fireEvent.click(button("Fit width"));
    expect(screen.getByTestId("pdf-zoom").textContent).toBe("Fit");
  });

  it.each([
    ["a refused read, with the native message unchanged", () => Promise.reject("'main.pdf' is not a valid PDF (missing %PDF header)"), "'main.pdf' is not a valid PDF (missing %PDF header)"],
    ["a file pdf.js refuses", () => bytesOf("junk"), "The file is not a valid PDF (InvalidPDFException: Invalid PDF structure.)."],
  ])("shows the failure box for %s; Try again reads the file again", async (_, answer, message) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    useAppStore.setState({ currentProject: { path: "/home/ana/thesis" } as never });
    const bridge = await showPdf(answer);
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain("The PDF could not be displayed.");
    expect(alert.textContent).toContain(message);
    // The PDF as the project names it, never its whole path on the machine.
    expect(screen.getByTestId("pdf-failure-file").textContent).toBe("main.pdf");
    expect(alert.textContent).not.toContain("/home/ana");
    expect(screen.getByTestId("pdf-pages").classList.contains("hidden")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await act(settle);
    expect(bridge.argsOf("read_pdf")).toHaveLength(2);
  });

  it("full screen covers the window and Escape leaves it only while in full screen", async () => {
    await showPdf(() => bytesOf("1"));
    const region = screen.getByRole("region", { name: "PDF preview" });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(button("Full screen")).toBeTruthy();
    fireEvent.click(button("Full screen"));
    expect(region.className).toContain("fixed inset-0");
    expect(button("Exit full screen (Esc)").getAttribute("aria-pressed")).toBe("true");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(region.className).not.toContain("fixed");
    expect(button("Full screen")).toBeTruthy();
  });

  it("destroys the document when the PDF goes away and when the viewer leaves", async () => {
    const { unmount } = render(<PdfViewer />);
    scriptBridge({ read_pdf: () => bytesOf("1") });
    await act(async () => {
      useAppStore.setState({ pdfPath, pdfRevision: 1 });
      await settle();
    });
    await act(async () => {
      useAppStore.setState({ pdfPath: null });
      await settle();
    });
    expect(opened.destroyed).toEqual(["doc1"]);
    expect(screen.getByText("Compile (F5) to see the PDF here")).toBeTruthy();
    await act(async () => {
      useAppStore.setState({ pdfPath, pdfRevision: 2 });
      await settle();
    });
    unmount();
    expect(opened.destroyed).toEqual(["doc1", "doc2"]);
  });

  it("draws marks that arrived before the pages once they are drawn, and a page click asks for the source", async () => {
    const bridge = scriptBridge({ read_pdf: () => bytesOf("2"), synctex_inverse: () => null });
    render(<PdfViewer />);
    act(() => useAppStore.getState().highlightInPdf([{ page: 2, h: 100, v: 200, width: 50, height: 10 }]));
    await act(async () => {
      useAppStore.setState({ pdfPath, pdfRevision: 1 });
      await settle();
    });
    await act(settle);
    const marks = [...pages()[1].querySelectorAll<HTMLElement>(".pdf-sync-mark")];
    expect(marks.map((m) => [m.style.left, m.style.top, m.style.width, m.style.height])).toEqual([["97px", "188px", "56px", "15px"]]);

    // jsdom puts every element at 0, 0: the click point is the page point at scale 1.
    // The click lands on page 2's element.
    fireEvent.click(pages()[1], { clientX: 100, clientY: 50 });
    fireEvent.click(screen.getByTestId("pdf-pages"), { clientX: 5, clientY: 5 });
    await act(settle);
    expect(bridge.argsOf("synctex_inverse")).toEqual([{ pdfPath, page: 2, x: 100, y: 50, waitForReading: false }]);
  });

  it("marks a page far below the view, which has no element until then", async () => {
    await showPdf(() => bytesOf("50"));
    const numbers = () => pages().map((p) => Number(p.dataset.page));
    expect(numbers()).not.toContain(40);
    act(() => useAppStore.getState().highlightInPdf([{ page: 40, h: 100, v: 200, width: 50, height: 10 }]));
    const page40 = pages().find((p) => p.dataset.page === "40");
    expect(page40?.querySelectorAll(".pdf-sync-mark")).toHaveLength(1);
  });

  it("does not replay a highlight that was asked for before the viewer appeared", async () => {
    useAppStore.getState().highlightInPdf([{ page: 1, h: 100, v: 200, width: 50, height: 10 }]);
    await showPdf(() => bytesOf("1"));
    expect(document.querySelectorAll(".pdf-sync-mark")).toHaveLength(0);
  });
});
