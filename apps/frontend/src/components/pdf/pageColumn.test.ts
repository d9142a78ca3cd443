import { afterEach, describe, expect, it, vi } from "vitest";
import { settle } from "../../test/bridge";
import { PageColumn, pageEdge, pageTitle, type DrawablePage, type PageSource } from "./pageColumn";
import { pageGap, type PageSize } from "./pageLayout";
import { drawSyncMarks } from "./syncMarks";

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
  return { count, sizes: pages.map(() => letter), page: (n) => pages[n - 1] };
}

/** A scroll area whose size the test sets; its scroll height is the column's. */
function setup(viewHeight: number) {
  const scrollArea = document.createElement("div");
  const column = document.createElement("div");
  scrollArea.append(column);
  document.body.append(scrollArea);
  let scrollTop = 0;
  Object.defineProperties(scrollArea, {
    clientHeight: { get: () => viewHeight },
    scrollHeight: { get: () => Math.max(viewHeight, parseFloat(column.style.height) || 0) },
    scrollTop: {
      get: () => scrollTop,
      set: (v: number) => (scrollTop = Math.max(0, Math.min(v, scrollArea.scrollHeight - viewHeight))),
    },
  });
  const onError = vi.fn();
  const pages = new PageColumn(scrollArea, column, { onError });
  const renders: Render[] = [];
  const shownPages = () => [...column.querySelectorAll<HTMLElement>(".pdf-page-wrap")];
  const shownNumbers = () => shownPages().map((w) => Number(w.dataset.page));
  /** Page `n`'s element, put into the column if it was not there. */
  const pageAt = (n: number) => pages.pageElement(n) as HTMLElement;
  /** Page `n`'s element if it was ever made, in the column or not. */
  const madePage = (n: number) => pages.madePageElements().find((w) => w.dataset.page === String(n));
  const drawnPages = () =>
    shownPages()
      .filter((w) => (w.querySelector("canvas")?.width ?? 0) > 0)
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
  /** Scrolls to `v` as the reader would: the column hears of it and starts what it draws there. */
  const scrollTo = async (v: number) => {
    setTop(v);
    pages.refresh();
    await settle();
  };
  return {
    scrollArea,
    column,
    pages,
    renders,
    onError,
    shownPages,
    shownNumbers,
    pageAt,
    madePage,
    drawnPages,
    finishAll,
    showDrawn,
    setTop,
    scrollTo,
  };
}

/**
 * A document of which only the first page's size is known at first, as a long PDF opens: a page's
 * size becomes known when it is fetched, or when `arrive` says so for a range of pages.
 */
function lateSizes(doc: string, sizes: PageSize[], renders: Render[]) {
  const whole = documentOf(doc, sizes.length, renders);
  const known: (PageSize | undefined)[] = [sizes[0]];
  const idle = () => {};
  let listener = idle;
  const source: PageSource = {
    count: sizes.length,
    sizes: known,
    page(n) {
      known[n - 1] = sizes[n - 1];
      return whole.page(n);
    },
    watchSizes(next) {
      listener = next;
      return () => (listener = idle);
    },
  };
  const arrive = (from: number, to: number) => {
    for (let n = from; n <= to; n++) known[n - 1] = sizes[n - 1];
    listener();
  };
  return { source, arrive, watched: () => listener !== idle };
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

afterEach(() => {
  document.body.replaceChildren();
  cleaned.length = 0;
});

describe("the page column", () => {
  it("lays out every page at once, gives the pages within three views an element with its attributes, and draws the nearer ones", async () => {
    const t = setup(900);
    await t.showDrawn("a", 30);
    const wraps = t.shownPages();
    // Pages 1 to 5 begin within three views below the view (0 to 3600 px); the others have no element.
    expect(t.shownNumbers()).toEqual([1, 2, 3, 4, 5]);
    expect(t.madePage(6)).toBeUndefined();
    expect(t.column.style.height).toBe(`${pageGap + 30 * (792 + pageGap)}px`);
    const first = wraps[0];
    expect(first.className).toBe("pdf-page-wrap absolute inset-x-0 mx-auto cursor-text");
    expect([first.style.width, first.style.height, first.dataset.page, first.dataset.scale, first.title]).toEqual([
      "612px",
      "792px",
      "1",
      "1",
      pageTitle,
    ]);
    const canvas = first.firstElementChild as HTMLCanvasElement;
    expect([canvas.className, canvas.getAttribute("aria-label"), canvas.width, canvas.height]).toEqual([
      `pdf-page block bg-white ${pageEdge}`,
      "Page 1",
      612,
      792,
    ]);
    expect(t.drawnPages()).toEqual([1, 2, 3]);
    expect(t.column.dataset.canvasPixels).toBe(String(3 * 612 * 792));
    // A page never drawn has no canvas yet: it shows as blank paper of its size, edge included,
    // which its canvas takes over once drawn.
    const blank = wraps.slice(3);
    expect(blank.every((w) => w.querySelector("canvas") === null && w.style.backgroundColor === "white")).toBe(true);
    expect(blank.every((w) => w.style.boxShadow !== "")).toBe(true);
    expect([first.style.backgroundColor, first.style.boxShadow]).toEqual(["", ""]);
  });

  it("lets go of the pages that scrolled far away and draws the new neighbours", async () => {
    const t = setup(900);
    await t.showDrawn("a", 30);
    await t.scrollTo(20 * 804);
    await t.finishAll();
    // In view: 20 (its bottom edge), 21 and 22; within one view above and below: 19 and 23.
    expect(t.drawnPages()).toEqual([19, 20, 21, 22, 23]);
    expect(t.shownNumbers()).toEqual([17, 18, 19, 20, 21, 22, 23, 24, 25]);
    const page1 = t.madePage(1)!;
    expect([t.column.contains(page1), page1.querySelector("canvas")!.width]).toEqual([false, 0]);
    expect(t.column.dataset.canvasPixels).toBe(String(5 * 612 * 792));
    expect(cleaned).toEqual(["a:1", "a:2", "a:3"]);
  });

  it("gives a far page its element, drawn, when forward search or the reader goes there, and keeps its marks while it is away", async () => {
    const t = setup(900);
    await t.showDrawn("a", 100);
    expect(t.madePage(60)).toBeUndefined();
    // The column's offsets, as a browser lays them out.
    const offsetTop = vi.spyOn(HTMLElement.prototype, "offsetTop", "get").mockImplementation(function (this: HTMLElement) {
      return parseFloat(this.style.top) || 0;
    });
    t.scrollArea.scrollTo = ((options: ScrollToOptions) => t.setTop(options.top ?? 0)) as never;
    try {
      expect(drawSyncMarks(t.pages, t.scrollArea, [{ page: 60, h: 100, v: 200, width: 50, height: 10 }])).toBe(true);
      const page60 = t.madePage(60)!;
      expect([t.column.contains(page60), page60.querySelectorAll(".pdf-sync-mark").length]).toEqual([true, 1]);
      // The view went to the mark: page 60 is drawn there, and the top of the document has left the column.
      const top60 = 12 + 59 * 804;
      expect(t.scrollArea.scrollTop).toBeGreaterThan(top60 - 900);
      t.pages.refresh();
      await settle();
      await t.finishAll();
      expect(t.drawnPages()).toContain(60);
      expect(t.shownNumbers()).not.toContain(1);

      // Scrolled away: out of the column with its pixels given back, but still marked.
      await t.scrollTo(0);
      expect(t.shownNumbers()).toEqual([1, 2, 3, 4, 5]);
      expect([t.column.contains(page60), page60.querySelector("canvas")!.width]).toEqual([false, 0]);
      expect(page60.querySelectorAll(".pdf-sync-mark")).toHaveLength(1);

      // And back: the same element, mark and all, drawn again.
      await t.scrollTo(top60);
      await t.finishAll();
      expect(t.pageAt(60)).toBe(page60);
      expect(t.drawnPages()).toContain(60);
      expect(page60.querySelectorAll(".pdf-sync-mark")).toHaveLength(1);

      // A new forward search elsewhere takes the old mark away, even from a page out of the column.
      await t.scrollTo(0);
      expect(drawSyncMarks(t.pages, t.scrollArea, [{ page: 2, h: 100, v: 200, width: 50, height: 10 }])).toBe(true);
      expect(page60.querySelectorAll(".pdf-sync-mark")).toHaveLength(0);
      expect(t.pageAt(2).querySelectorAll(".pdf-sync-mark")).toHaveLength(1);
    } finally {
      offsetTop.mockRestore();
    }
  });

  it("has no page element to give before a document is shown, nor past its last page", async () => {
    const t = setup(900);
    expect(t.pages.pageElement(1)).toBeNull();
    expect(drawSyncMarks(t.pages, t.scrollArea, [{ page: 1, h: 0, v: 0, width: 1, height: 1 }])).toBe(false);
    await t.showDrawn("a", 3);
    expect([t.pages.pageElement(0), t.pages.pageElement(4)]).toEqual([null, null]);
  });

  it("changes the column's elements only once a page within a view of the view has none", async () => {
    const t = setup(900);
    await t.showDrawn("a", 30);
    const before = t.shownPages();
    // Pages within one view of these views (the ones that may be drawn) all have their elements.
    for (const top of [400, 1800]) {
      await t.scrollTo(top);
      expect(t.shownPages()).toEqual(before);
    }
    // From here page 6 may be drawn: the elements are placed anew, three views either way.
    await t.scrollTo(2700);
    expect(t.shownNumbers()).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(t.shownPages().slice(0, 5)).toEqual(before);
  });

  it("places each page at its own top in a column of the pages' size", async () => {
    const t = setup(900);
    await t.showDrawn("a", 30, 2);
    const tops = [1, 2, 3].map((n) => t.pageAt(n).style.top);
    expect(tops).toEqual([`${pageGap}px`, `${2 * pageGap + 1584}px`, `${3 * pageGap + 2 * 1584}px`]);
    // Zoomed past the pane's width, the column is as wide as its widest page, so it scrolls sideways.
    expect([t.column.style.width, t.column.style.height, t.column.style.contain]).toEqual([
      `${1224 + 2 * pageGap}px`,
      `${pageGap + 30 * (1584 + pageGap)}px`,
      "strict",
    ]);
    t.pages.clear();
    expect([t.column.style.width, t.column.style.height, t.column.style.contain]).toEqual(["", "", ""]);
  });

  it("puts a page's canvas on it only once drawn, and takes back the pixels of a drawing cut short", async () => {
    const t = setup(900);
    await t.showDrawn("a", 30);
    await t.scrollTo(10 * 804);
    const open = () => t.renders.filter((r) => !(r as { done?: boolean }).done && !r.cancelled);
    const [first] = open();
    expect([t.column.contains(first.canvas), first.canvas.width]).toEqual([false, 612]);
    const wrap = t.pageAt(first.page);
    expect(wrap.querySelector("canvas")).toBeNull();
    (first as { done?: boolean }).done = true;
    first.finish();
    await settle();
    expect(wrap.querySelector("canvas")).toBe(first.canvas);
    // Scrolled back to the top before the next is drawn: its drawing stops and holds nothing.
    const [next] = open();
    await t.scrollTo(0);
    expect([next.cancelled, next.canvas.width, t.column.contains(next.canvas)]).toEqual([true, 0, false]);
    await t.finishAll();
    expect(t.drawnPages()).toEqual([1, 2, 3]);
    expect(t.column.dataset.canvasPixels).toBe(String(3 * 612 * 792));
  });

  it("keeps the old pages until the visible pages of the new layout are drawn, at the same scroll fraction", async () => {
    const t = setup(900);
    await t.showDrawn("old", 10);
    t.setTop(t.scrollArea.scrollHeight / 2);
    t.pages.refresh();
    await t.finishAll();
    const oldWraps = t.shownPages();
    const oldCanvases = oldWraps.flatMap((w) => [...w.querySelectorAll("canvas")]);
    expect(oldCanvases.length).toBeGreaterThan(0);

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

  it("draws the pages in view together, and shows them once all are drawn", async () => {
    const t = setup(900);
    void t.pages.show(documentOf("a", 30, t.renders), 1, 700, 1);
    await settle();
    // Pages 1 and 2 are in view: both are being drawn before either has finished.
    expect(t.renders.map((r) => r.page)).toEqual([1, 2]);
    t.renders[1].finish();
    await settle();
    expect(t.shownPages()).toEqual([]);
    t.renders[0].finish();
    await settle();
    expect(t.shownNumbers()).toEqual([1, 2, 3, 4, 5]);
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

  it("a new zoom of the same document keeps the forward-search marks at the new scale; a new document drops them", async () => {
    const t = setup(900);
    const a = documentOf("a", 3, t.renders);
    void t.pages.show(a, 1, 700, 1);
    await settle();
    await t.finishAll();
    const mark = document.createElement("div");
    mark.className = "pdf-sync-mark";
    Object.assign(mark.style, { left: "10px", top: "20px", width: "30px", height: "4px" });
    t.shownPages()[1].append(mark);
    void t.pages.show(a, 2, 700, 1);
    await settle();
    await t.finishAll();
    const marks = () => [...t.column.querySelectorAll<HTMLElement>(".pdf-sync-mark")];
    expect(marks().map((m) => (m.closest(".pdf-page-wrap") as HTMLElement).dataset.page)).toEqual(["2"]);
    expect([mark.style.left, mark.style.top, mark.style.width, mark.style.height]).toEqual(["20px", "40px", "60px", "8px"]);
    void t.pages.show(documentOf("b", 3, t.renders), 2, 700, 1);
    await settle();
    await t.finishAll();
    expect(marks()).toEqual([]);
  });

  it("clearing removes every page and gives all canvas memory back", async () => {
    const t = setup(900);
    await t.showDrawn("a", 5);
    t.pages.clear();
    expect(t.shownPages()).toEqual([]);
    expect(t.column.dataset.canvasPixels).toBe("0");
    expect(t.renders.every((r) => r.canvas.width === 0)).toBe(true);
  });

  describe("a document whose page sizes arrive after its first page", () => {
    const landscape = { width: 792, height: 612 };
    // Pages 1 to 10 Letter, 11 to 20 landscape.
    const mixed = [...Array.from({ length: 10 }, () => letter), ...Array.from({ length: 10 }, () => landscape)];
    /** The heights of the first `count` page elements. */
    const heights = (t: ReturnType<typeof setup>, count = mixed.length) =>
      Array.from({ length: count }, (_, i) => t.pageAt(i + 1).style.height);

    it("is laid out with the first page's size, then corrected as sizes arrive, the view kept on its page", async () => {
      const t = setup(900);
      const { source, arrive } = lateSizes("a", mixed, t.renders);
      void t.pages.show(source, 1, 700, 1);
      await settle();
      await t.finishAll();
      expect(heights(t)).toEqual(Array.from({ length: 20 }, () => "792px"));

      // The reader is on page 15, 100 px into it.
      t.setTop(14 * 804 + pageGap + 100);
      arrive(2, 20);
      await nextFrame();
      await settle();
      expect(heights(t)).toEqual([...Array.from({ length: 10 }, () => "792px"), ...Array.from({ length: 10 }, () => "612px")]);
      const page15 = t.pageAt(15);
      expect(page15.style.width).toBe("792px");
      // As far down page 15 as before, in proportion to its new height.
      expect(t.scrollArea.scrollTop).toBeCloseTo(10 * 804 + 4 * 624 + pageGap + (100 * 612) / 792, 6);
      await t.finishAll();
      // Every canvas drawn now has its page's own size.
      for (const r of t.renders.filter((r) => t.column.contains(r.canvas) && r.canvas.width > 0)) {
        expect([r.canvas.width, r.canvas.height]).toEqual(r.page > 10 ? [792, 612] : [612, 792]);
      }
    });

    it("never draws a page at a size it does not have: fetching it for drawing corrects the layout first", async () => {
      const t = setup(900);
      // Landscape from page 2 on; nothing arrives in the background.
      const { source } = lateSizes("a", [letter, landscape, landscape, landscape], t.renders);
      void t.pages.show(source, 1, 700, 1);
      await settle();
      await t.finishAll();
      const drawn = t.renders.filter((r) => r.page > 1 && r.canvas.width > 0);
      expect(drawn.length).toBeGreaterThan(0);
      expect(drawn.every((r) => r.canvas.width === 792 && r.canvas.height === 612)).toBe(true);
      expect(heights(t, 4).slice(0, 2)).toEqual(["792px", "612px"]);
    });

    it("moves a forward-search mark with its page when the page's scale changes", async () => {
      const t = setup(900);
      const half = { width: 306, height: 396 };
      // Page 11, far below the view, is half the size of the others.
      const { source, arrive } = lateSizes("a", [...Array.from({ length: 10 }, () => letter), half], t.renders);
      void t.pages.show(source, "fit", 636, 1);
      await settle();
      await t.finishAll();
      const wrap = t.pageAt(11);
      const mark = document.createElement("div");
      mark.className = "pdf-sync-mark";
      Object.assign(mark.style, { left: "10px", top: "20px", width: "30px", height: "4px" });
      wrap.append(mark);
      arrive(11, 11);
      await nextFrame();
      // Fitted to the same width, the half-size page is shown at twice the scale.
      expect(wrap.dataset.scale).toBe("2");
      expect([mark.style.left, mark.style.top, mark.style.width, mark.style.height]).toEqual(["20px", "40px", "60px", "8px"]);
    });

    it("asks for the other sizes only once the pages in view are drawn", async () => {
      const t = setup(900);
      const { source, watched } = lateSizes("a", mixed, t.renders);
      void t.pages.show(source, 1, 700, 1);
      await settle();
      expect(t.renders.length).toBeGreaterThan(0);
      expect(watched()).toBe(false);
      await t.finishAll();
      expect(watched()).toBe(true);
    });

    it("takes the sizes that arrived while its first pages were drawn, unannounced", async () => {
      const t = setup(900);
      const { source, arrive } = lateSizes("a", mixed, t.renders);
      void t.pages.show(source, 1, 700, 1);
      await settle();
      // Read for an earlier layout of the same document: known now, but no one is told.
      arrive(2, 20);
      await t.finishAll();
      expect(heights(t)).toEqual([...Array.from({ length: 10 }, () => "792px"), ...Array.from({ length: 10 }, () => "612px")]);
    });

    it("stops listening for sizes once its pages are replaced or removed", async () => {
      const t = setup(900);
      const first = lateSizes("a", mixed, t.renders);
      void t.pages.show(first.source, 1, 700, 1);
      await settle();
      await t.finishAll();
      expect(first.watched()).toBe(true);
      const second = lateSizes("b", mixed, t.renders);
      void t.pages.show(second.source, 1, 700, 1);
      await settle();
      await t.finishAll();
      expect([first.watched(), second.watched()]).toEqual([false, true]);
      t.pages.clear();
      expect(second.watched()).toBe(false);
    });
  });
});
