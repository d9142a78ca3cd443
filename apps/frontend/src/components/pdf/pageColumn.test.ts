import { afterEach, describe, expect, it, vi } from "vitest";
import { settle } from "../../test/bridge";
import { PageColumn, pageTitle, type DrawablePage, type PageSource } from "./pageColumn";
import { pageGap } from "./pageLayout";

interface Render {
  doc: string;
  page: number;
  canvas: HTMLCanvasElement;
  finish(): void;
  fail(failure: unknown): void;
  cancelled: boolean;
}

const letter = { width: 612, height: 792 };
/** Pages that were told to let go of what their drawing kept. */
const cleaned: string[] = [];

/** Pages whose drawings finish when the test says so; every drawing is recorded. */
function documentOf(doc: string, count: number, renders: Render[]): PageSource {
  const pages = Array.from({ length: count }, (_, i): DrawablePage => ({
    getViewport: () => ({}),
    cleanup() {
      cleaned.push(`${doc}:${i + 1}`);
      return true;
    },
    render({ canvas }) {
      let finish!: () => void;
      let fail!: (failure: unknown) => void;
      const promise = new Promise<void>((resolve, reject) => {
        finish = resolve;
        fail = reject;
      });
      const render: Render = { doc, page: i + 1, canvas, finish, fail, cancelled: false };
      renders.push(render);
      return {
        promise,
        cancel() {
          render.cancelled = true;
          fail(Object.assign(new Error("Rendering cancelled"), { name: "RenderingCancelledException" }));
        },
      };
    },
  }));
  return { pages, sizes: pages.map(() => letter) };
}

/** A scroll area whose size the test sets; its scroll height follows the page elements. */
function setup(viewHeight: number) {
  const scrollArea = document.createElement("div");
  const column = document.createElement("div");
  scrollArea.append(column);
  document.body.append(scrollArea);
  let scrollTop = 0;
  const contentHeight = () =>
    [...column.children].reduce((sum, el) => sum + parseFloat((el as HTMLElement).style.height) + pageGap, pageGap);
  Object.defineProperties(scrollArea, {
    clientHeight: { get: () => viewHeight },
    scrollHeight: { get: () => Math.max(viewHeight, column.children.length ? contentHeight() : 0) },
    scrollTop: {
      get: () => scrollTop,
      set: (v: number) => (scrollTop = Math.max(0, Math.min(v, scrollArea.scrollHeight - viewHeight))),
    },
  });
  const onError = vi.fn();
  const pages = new PageColumn(scrollArea, column, { onError });
  const renders: Render[] = [];
  const shownPages = () => [...column.querySelectorAll<HTMLElement>(".pdf-page-wrap")];
  const drawnPages = () =>
    shownPages()
      .filter((w) => (w.firstElementChild as HTMLCanvasElement).width > 0)
      .map((w) => Number(w.dataset.page));
  /** Lets every pending drawing finish, including the ones it starts in turn. */
  const finishAll = async () => {
    for (let round = 0; round < 50; round++) {
      const open = renders.filter((r) => !r.cancelled && !(r as { done?: boolean }).done);
      if (open.length === 0) return;
      for (const r of open) {
        (r as { done?: boolean }).done = true;
        r.finish();
      }
      await settle();
    }
  };
  /** Shows a document of `count` pages and lets all its drawing finish. */
  const showDrawn = async (doc: string, count: number, zoom = 1) => {
    void pages.show(documentOf(doc, count, renders), zoom, 700, 1);
    await settle();
    await finishAll();
  };
  const setTop = (v: number) => (scrollArea.scrollTop = v);
  return { scrollArea, column, pages, renders, onError, shownPages, drawnPages, finishAll, showDrawn, setTop };
}

afterEach(() => {
  document.body.replaceChildren();
  cleaned.length = 0;
});

describe("the page column", () => {
  it("lays out every page at once with its attributes, but draws only those near the view", async () => {
    const t = setup(900);
    await t.showDrawn("a", 30);
    const wraps = t.shownPages();
    expect(wraps).toHaveLength(30);
    const first = wraps[0];
    expect(first.className).toBe("pdf-page-wrap relative mx-auto cursor-text");
    expect([first.style.width, first.style.height, first.dataset.page, first.dataset.scale, first.title]).toEqual([
      "612px",
      "792px",
      "1",
      "1",
      pageTitle,
    ]);
    const canvas = first.firstElementChild as HTMLCanvasElement;
    expect([canvas.className, canvas.getAttribute("aria-label"), canvas.width, canvas.height]).toEqual([
      "pdf-page block bg-white shadow",
      "Page 1",
      612,
      792,
    ]);
    expect(t.drawnPages()).toEqual([1, 2, 3]);
    expect(t.column.dataset.canvasPixels).toBe(String(3 * 612 * 792));
  });

  it("lets go of the pages that scrolled far away and draws the new neighbours", async () => {
    const t = setup(900);
    await t.showDrawn("a", 30);
    t.setTop(20 * 804);
    t.pages.refresh();
    await settle();
    await t.finishAll();
    // In view: 20 (its bottom edge), 21 and 22; within one view above and below: 19 and 23.
    expect(t.drawnPages()).toEqual([19, 20, 21, 22, 23]);
    expect(t.shownPages()[0].querySelector("canvas")!.width).toBe(0);
    expect(t.column.dataset.canvasPixels).toBe(String(5 * 612 * 792));
    expect(cleaned).toEqual(["a:1", "a:2", "a:3"]);
  });

  it("keeps the old pages until the visible pages of the new layout are drawn, at the same scroll fraction", async () => {
    const t = setup(900);
    await t.showDrawn("old", 10);
    t.setTop(t.scrollArea.scrollHeight / 2);
    t.pages.refresh();
    await t.finishAll();
    const oldWraps = t.shownPages();
    const oldCanvases = oldWraps.map((w) => w.querySelector("canvas")!);

    void t.pages.show(documentOf("new", 10, t.renders), 2, 700, 1);
    await settle();
    const pendingNew = t.renders.filter((r) => r.doc === "new");
    expect(pendingNew.length).toBeGreaterThan(0);
    expect(pendingNew.every((r) => !t.column.contains(r.canvas))).toBe(true);
    expect(t.shownPages()).toEqual(oldWraps);

    await t.finishAll();
    expect(t.shownPages().every((w) => !oldWraps.includes(w))).toBe(true);
    expect(oldCanvases.every((c) => c.width === 0 && c.height === 0)).toBe(true);
    expect(t.scrollArea.scrollTop).toBeCloseTo(t.scrollArea.scrollHeight / 2, 0);
    expect(t.shownPages()[0].dataset.scale).toBe("2");
  });

  it("cancels an overtaken drawing, which never reaches the screen", async () => {
    const t = setup(900);
    await t.showDrawn("a", 3);
    const shown = t.shownPages();
    void t.pages.show(documentOf("b", 3, t.renders), 1, 700, 1);
    await settle();
    void t.pages.show(documentOf("c", 3, t.renders), 1, 700, 1);
    await settle();
    const b = t.renders.filter((r) => r.doc === "b");
    expect(b.length).toBeGreaterThan(0);
    expect(b.every((r) => r.cancelled && r.canvas.width === 0)).toBe(true);
    expect(t.shownPages()).toEqual(shown);
    await t.finishAll();
    expect(t.renders.filter((r) => t.column.contains(r.canvas)).every((r) => r.doc === "c")).toBe(true);
    expect(t.onError).not.toHaveBeenCalled();
  });

  it("reports a page that cannot be drawn, but not a cancelled one", async () => {
    const t = setup(900);
    void t.pages.show(documentOf("a", 5, t.renders), 1, 700, 1);
    await settle();
    t.renders[0].fail(new Error("bad page"));
    await settle();
    expect(t.onError).toHaveBeenCalledWith(new Error("bad page"));
    expect(t.shownPages()).toEqual([]);
  });

  it("clearing removes every page and gives all canvas memory back", async () => {
    const t = setup(900);
    await t.showDrawn("a", 5);
    t.pages.clear();
    expect(t.shownPages()).toEqual([]);
    expect(t.column.dataset.canvasPixels).toBe("0");
    expect(t.renders.every((r) => r.canvas.width === 0)).toBe(true);
  });
});
