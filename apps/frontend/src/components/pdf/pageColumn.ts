// The page column of the preview, kept outside React: every page is laid out at once, in a column
// of the whole document's height, but only the pages in and near the view have an element in it,
// and only those nearer still hold a drawn canvas. With an element for each of a thousand pages,
// every canvas put into one of them cost the web view tens of milliseconds of layout; with a dozen,
// about one. A page element made once is kept, out of the document while its page is far, with its
// forward-search marks. A new layout (new document, zoom or width) is prepared off screen and
// replaces the old pages in one step once its visible pages are drawn, so the reader never sees
// blank pages in between.
//
// A long document does not wait for every page's size: the column is laid out as soon as the first
// page is known, every page not known yet taking the first page's size, and laid out again as the
// others' sizes arrive (in batches, keeping the page at the top of the view where it is). They are
// asked for only once the pages in view are drawn, so that reading them never delays those. A
// page's own size is always known before it is drawn, so no page is ever drawn at a size it does
// not have.
import {
  canvasBudgetPixels,
  layoutPages,
  pageGap,
  planDrawing,
  scrollTopFor,
  type PageBox,
  type PageLayout,
  type PageSize,
} from "./pageLayout";
import type { Zoom } from "./zoom";

/** The part of a pdf.js render task the column uses. */
export interface DrawTask {
  promise: Promise<void>;
  cancel(): void;
}

/** The part of a pdf.js page the column uses. */
export interface DrawablePage {
  getViewport(options: { scale: number }): unknown;
  render(options: { canvas: HTMLCanvasElement; viewport: never }): DrawTask;
  /** Lets go of what drawing the page kept (fonts, drawing lists); false while a drawing runs. */
  cleanup?(): boolean;
}

/** A document as the column sees it. */
export interface PageSource {
  /** How many pages it has. */
  count: number;
  /** Each page's size in PDF points once known (the first always is). */
  sizes: ReadonlyArray<PageSize | undefined>;
  /** The page; fetching it makes its size known. */
  page(number: number): DrawablePage | Promise<DrawablePage>;
  /** Calls `listener` whenever further sizes have become known (the first call starts reading
   * them); answers how to stop. */
  watchSizes?(listener: () => void): () => void;
}

/** Every page's size as far as it is known, the first page's standing in for the others. */
export function knownSizes(source: PageSource): PageSize[] {
  const first = source.sizes[0] ?? { width: 612, height: 792 };
  return Array.from({ length: source.count }, (_, i) => source.sizes[i] ?? first);
}

interface PageEntry {
  box: PageBox;
  /** Made when the page first comes near the view (or is asked for); kept from then on. */
  wrap: HTMLDivElement | null;
  /** Made when the page is first drawn; kept, at no pixel size, once it is let go. */
  canvas: HTMLCanvasElement | null;
  /** The canvas being drawn, shown once it is. */
  drawingOn: HTMLCanvasElement | null;
  task: DrawTask | null;
  drawn: boolean;
  /** The page once fetched for drawing. */
  page: DrawablePage | null;
}

interface Drawing {
  source: PageSource;
  layout: PageLayout;
  entries: PageEntry[];
  zoom: Zoom;
  paneWidth: number;
  pixelRatio: number;
  /** No more drawing: a newer layout or document is on its way. */
  frozen: boolean;
  drawing: boolean;
  /** A new layout is due on the next frame (sizes arrived). */
  relayoutDue: boolean;
  /** The pages (first and last) whose elements are in the column, or null when that must be worked out anew. */
  near: { first: number; last: number } | null;
  stopWatching: () => void;
}

export interface ColumnEvents {
  /** A page of the shown document could not be drawn. */
  onError(failure: unknown): void;
  /** New pages have replaced the old ones. */
  onReplaced?(): void;
}

export const pageTitle = "Click to show the LaTeX source of this line";

/** A hairline around the page and a slightly darker one below it. */
export const pageEdge = "shadow-[0_0_0_1px_rgb(0_0_0/0.08),0_1px_0_1px_rgb(0_0_0/0.06)]";

function isCancellation(failure: unknown): boolean {
  return typeof failure === "object" && failure !== null && (failure as Error).name === "RenderingCancelledException";
}

/** The look of a page not drawn yet, until its canvas takes over: blank paper with the page's edge. */
const blankPage = { backgroundColor: "white", boxShadow: "0 0 0 1px rgb(0 0 0 / 0.08), 0 1px 0 1px rgb(0 0 0 / 0.06)" };

function pageEntry(box: PageBox): PageEntry {
  return { box, wrap: null, canvas: null, drawingOn: null, task: null, drawn: false, page: null };
}

/** The page's element, made on first use. */
function wrapOf(entry: PageEntry): HTMLDivElement {
  if (entry.wrap) return entry.wrap;
  const wrap = document.createElement("div");
  wrap.className = "pdf-page-wrap absolute inset-x-0 mx-auto cursor-text";
  wrap.dataset.page = String(entry.box.page);
  wrap.title = pageTitle;
  Object.assign(wrap.style, blankPage);
  entry.wrap = wrap;
  placeElement(entry, entry.box);
  return wrap;
}

/**
 * How far above and below the view, in views, pages get their elements. They are placed anew only
 * once a page within one view (those that may be drawn) has none: every change of the column's
 * elements costs a long frame, so they change a few pages at a time, every two views or so.
 */
const elementReach = 3;

/** The first and last page (0-based) whose boxes reach into `from`…`to`. */
function pagesBetween(layout: PageLayout, from: number, to: number): { first: number; last: number } {
  const { pages } = layout;
  // Pages lie in order down the column: the first whose bottom is below `from` …
  let low = 0;
  let high = pages.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (pages[mid].top + pages[mid].cssHeight > from) high = mid;
    else low = mid + 1;
  }
  const first = Math.min(low, pages.length - 1);
  // … to the last whose top is above `to` (at least the first, so the end of the column has one).
  let last = first;
  while (last + 1 < pages.length && pages[last + 1].top < to) last++;
  return { first, last };
}

/** A canvas for drawing the page, out of the document until it is drawn. */
function pageCanvas(box: PageBox): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  // The page's edge is drawn without blur: a blurred shadow is painted anew for every page in view
  // on every scrolled frame, ten times what the rest of the frame costs.
  canvas.className = `pdf-page block bg-white ${pageEdge}`;
  canvas.setAttribute("aria-label", `Page ${box.page}`);
  canvas.style.width = `${box.cssWidth}px`;
  canvas.style.height = `${box.cssHeight}px`;
  return canvas;
}

/** Puts a drawn canvas on the page, in place of the one it had. */
function showCanvas(entry: PageEntry, canvas: HTMLCanvasElement): void {
  if (entry.canvas) {
    entry.canvas.replaceWith(canvas);
  } else {
    const wrap = wrapOf(entry);
    // Under any forward-search marks the page already carries.
    wrap.prepend(canvas);
    wrap.style.backgroundColor = "";
    wrap.style.boxShadow = "";
  }
  entry.canvas = canvas;
}

/** Gives the page element the size and scale of `box`. */
function placeElement(entry: PageEntry, box: PageBox): void {
  const { wrap } = entry;
  if (!wrap) return;
  wrap.style.top = `${box.top}px`;
  wrap.style.contain = "strict";
  wrap.style.width = `${box.cssWidth}px`;
  wrap.style.height = `${box.cssHeight}px`;
  wrap.dataset.scale = String(box.scale);
  for (const canvas of [entry.canvas, entry.drawingOn]) {
    if (!canvas) continue;
    canvas.style.width = `${box.cssWidth}px`;
    canvas.style.height = `${box.cssHeight}px`;
  }
}

const sameBox = (a: PageBox, b: PageBox) =>
  a.top === b.top && a.cssWidth === b.cssWidth && a.cssHeight === b.cssHeight && a.renderScale === b.renderScale;

/** Forward-search marks drawn at the old scale follow the page to its new one. */
function rescaleMarks(wrap: HTMLElement, ratio: number): void {
  for (const mark of wrap.querySelectorAll<HTMLElement>(".pdf-sync-mark")) {
    for (const side of ["left", "top", "width", "height"] as const) {
      mark.style[side] = `${parseFloat(mark.style[side]) * ratio}px`;
    }
  }
}

/**
 * A new layout of the same document (zoom, width) keeps the forward-search marks: they move to the
 * new page elements at the new scale. A new document starts without them.
 */
function carryMarks(from: Drawing, to: Drawing): void {
  if (from.source !== to.source) return;
  for (const old of from.entries) {
    const marks = old.wrap?.querySelectorAll(".pdf-sync-mark") ?? [];
    const next = to.entries[old.box.page - 1];
    if (marks.length === 0 || !next) continue;
    const wrap = wrapOf(next);
    wrap.append(...marks);
    rescaleMarks(wrap, next.box.scale / old.box.scale);
  }
}

export class PageColumn {
  private generation = 0;
  private live: Drawing | null = null;
  /** A layout being prepared off screen. */
  private preparing: Drawing | null = null;
  private readonly pixels = new Map<HTMLCanvasElement, number>();
  private frame = 0;
  private readonly onScroll = () => {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.refresh();
    });
  };

  constructor(
    private readonly scrollArea: HTMLElement,
    private readonly column: HTMLElement,
    private readonly events: ColumnEvents,
  ) {
    scrollArea.addEventListener("scroll", this.onScroll, { passive: true });
    this.countPixels();
  }

  /** Lays out `source` and shows it in place of the current pages once its visible pages are drawn. */
  async show(source: PageSource, zoom: Zoom, paneWidth: number, pixelRatio: number): Promise<void> {
    this.hold();
    const generation = this.generation;
    const { scrollTop, scrollHeight, clientHeight } = this.scrollArea;
    const fraction = scrollHeight > 0 ? scrollTop / scrollHeight : 0;
    const layout = layoutPages(knownSizes(source), zoom, paneWidth, pixelRatio);
    const entries = layout.pages.map(pageEntry);
    const drawing: Drawing = {
      source,
      layout,
      entries,
      zoom,
      paneWidth,
      pixelRatio,
      frozen: false,
      drawing: false,
      relayoutDue: false,
      near: null,
      stopWatching: () => undefined,
    };
    this.preparing = drawing;
    const plan = planDrawing(layout, scrollTopFor(fraction, layout, clientHeight), clientHeight);
    performance.mark("pdf:laid-out");
    // The pages in view are drawn together: the worker prepares one page while another is drawn.
    // A page whose drawing was cancelled (laid out anew at its own size) is drawn again once shown.
    const inView = plan.pages.slice(0, plan.visible).map((box) =>
      this.draw(drawing, entries[box.page - 1]).catch((failure: unknown) => {
        if (!isCancellation(failure)) throw failure;
      }),
    );
    try {
      await Promise.all(inView);
    } catch (failure) {
      if (generation === this.generation) this.events.onError(failure);
      this.retire(drawing);
      return;
    }
    if (generation !== this.generation) {
      this.retire(drawing);
      return;
    }
    // Sizes that became known while the pages in view were drawn (another layout of the same
    // document may have asked for them already) count before the pages are shown.
    performance.mark("pdf:drawn");
    drawing.stopWatching = source.watchSizes?.(() => this.sizesArrived(drawing)) ?? drawing.stopWatching;
    this.relayout(drawing);
    const old = this.live;
    this.live = drawing;
    this.preparing = null;
    if (old) carryMarks(old, drawing);
    this.sizeColumn(drawing.layout);
    // The column is sized before its old pages go, so the scroll area keeps its place meanwhile.
    this.column.replaceChildren();
    if (old) this.retire(old);
    this.scrollArea.scrollTop = fraction * this.scrollArea.scrollHeight;
    this.placeNear(drawing);
    performance.mark("pdf:replaced");
    this.refresh();
    this.events.onReplaced?.();
  }

  /** Stops all drawing (the pages drawn so far stay on screen) until the next `show`. */
  hold(): void {
    this.generation++;
    for (const drawing of [this.preparing, this.live]) {
      if (!drawing) continue;
      drawing.frozen = true;
      for (const entry of drawing.entries) entry.task?.cancel();
    }
  }

  /** Draws the pages that came near the view and lets go of those that went far. */
  refresh(): void {
    const live = this.live;
    if (!live || live.frozen) return;
    const keep = new Set(this.plan(live).pages.map((box) => box.page));
    for (const entry of live.entries) {
      if (!keep.has(entry.box.page) && (entry.drawn || entry.task)) this.release(entry);
    }
    this.placeNear(live);
    if (!live.drawing) void this.drawNear(live);
  }

  /**
   * The element of page `page` of the document shown, put into the column if it was not there (it
   * leaves again once the view is far from it, marks and all); null when there is no such page.
   */
  pageElement(page: number): HTMLElement | null {
    const entry = this.live?.entries[page - 1];
    if (!this.live || !entry) return null;
    const wrap = wrapOf(entry);
    if (wrap.parentNode !== this.column) {
      const after = [...this.column.children].find((child) => Number((child as HTMLElement).dataset.page) > page);
      this.column.insertBefore(wrap, after ?? null);
      this.live.near = null;
    }
    return wrap;
  }

  /** Every page element of the document shown made so far, in the column or not. */
  madePageElements(): HTMLElement[] {
    return (this.live?.entries ?? []).flatMap((entry) => (entry.wrap ? [entry.wrap] : []));
  }

  /** Gives the pages in and near the view their elements in the column, in page order, and takes the others out. */
  private placeNear(live: Drawing): void {
    const { scrollTop, clientHeight } = this.scrollArea;
    const drawable = pagesBetween(live.layout, scrollTop - clientHeight, scrollTop + 2 * clientHeight);
    if (live.near && live.near.first <= drawable.first && live.near.last >= drawable.last) return;
    const reach = elementReach * clientHeight;
    const near = pagesBetween(live.layout, scrollTop - reach, scrollTop + clientHeight + reach);
    live.near = near;
    const wanted = live.entries.slice(near.first, near.last + 1).map(wrapOf);
    const keep = new Set<Element>(wanted);
    let cursor = this.column.firstElementChild;
    for (const wrap of wanted) {
      while (cursor && cursor !== wrap && !keep.has(cursor)) {
        const next = cursor.nextElementSibling;
        cursor.remove();
        cursor = next;
      }
      if (cursor === wrap) cursor = cursor.nextElementSibling;
      else this.column.insertBefore(wrap, cursor);
    }
    while (cursor) {
      const next = cursor.nextElementSibling;
      cursor.remove();
      cursor = next;
    }
  }

  /** Removes every page. */
  clear(): void {
    this.hold();
    if (this.live) this.retire(this.live);
    this.live = null;
    this.column.replaceChildren();
    this.column.style.height = "";
    this.column.style.width = "";
    this.column.style.contain = "";
  }

  dispose(): void {
    this.clear();
    cancelAnimationFrame(this.frame);
    this.scrollArea.removeEventListener("scroll", this.onScroll);
  }

  private plan(live: Drawing) {
    return planDrawing(live.layout, this.scrollArea.scrollTop, this.scrollArea.clientHeight, canvasBudgetPixels);
  }

  private async drawNear(live: Drawing): Promise<void> {
    live.drawing = true;
    try {
      while (this.live === live && !live.frozen) {
        const next = this.plan(live)
          .pages.map((box) => live.entries[box.page - 1])
          .find((entry) => !entry.drawn && !entry.task);
        if (!next) break;
        try {
          await this.draw(live, next);
        } catch (failure) {
          if (this.live === live && !live.frozen && !isCancellation(failure)) {
            this.events.onError(failure);
            break;
          }
        }
      }
    } finally {
      live.drawing = false;
    }
  }

  private async draw(drawing: Drawing, entry: PageEntry): Promise<void> {
    const page = await drawing.source.page(entry.box.page);
    if (drawing.frozen) return;
    entry.page = page;
    // The page's size is known now: laid out at another size, the column is laid out again first.
    const size = drawing.source.sizes[entry.box.page - 1];
    if (size && (size.width !== entry.box.width || size.height !== entry.box.height)) {
      this.relayout(drawing);
      if (drawing === this.live && !this.plan(drawing).pages.includes(entry.box)) return;
    }
    const { box } = entry;
    const canvas = pageCanvas(box);
    const viewport = page.getViewport({ scale: box.renderScale }) as never;
    canvas.width = box.pixelWidth;
    canvas.height = box.pixelHeight;
    this.pixels.set(canvas, box.pixelWidth * box.pixelHeight);
    this.countPixels();
    const task = page.render({ canvas, viewport });
    entry.task = task;
    entry.drawingOn = canvas;
    try {
      await task.promise;
      if (entry.task === task) {
        entry.drawn = true;
        showCanvas(entry, canvas);
      }
    } finally {
      if (entry.task === task) {
        entry.task = null;
        entry.drawingOn = null;
      }
      if (entry.canvas !== canvas) this.letGo(canvas);
    }
  }

  private release(entry: PageEntry): void {
    if (entry.drawn && !entry.task) entry.page?.cleanup?.();
    entry.task?.cancel();
    entry.task = null;
    entry.drawn = false;
    if (entry.canvas) this.letGo(entry.canvas);
    if (entry.drawingOn) this.letGo(entry.drawingOn);
    entry.drawingOn = null;
  }

  private letGo(canvas: HTMLCanvasElement): void {
    // A canvas of no size gives its backing store back at once.
    canvas.width = 0;
    canvas.height = 0;
    if (this.pixels.delete(canvas)) this.countPixels();
  }

  /** A drawing goes away: no more sizes for it, and its canvases give their memory back. */
  private retire(drawing: Drawing): void {
    drawing.frozen = true;
    drawing.stopWatching();
    for (const entry of drawing.entries) {
      if ((entry.canvas && this.pixels.has(entry.canvas)) || entry.task) {
        // The page may be drawn again by a newer drawing: only that one lets go of its resources.
        entry.drawn = false;
        this.release(entry);
      }
    }
  }

  /** Sizes arrive in batches; the column is laid out again at most once a frame. */
  private sizesArrived(drawing: Drawing): void {
    if (drawing.relayoutDue || drawing.frozen) return;
    drawing.relayoutDue = true;
    requestAnimationFrame(() => {
      drawing.relayoutDue = false;
      if (drawing.frozen) return;
      this.relayout(drawing);
      if (drawing === this.live) this.refresh();
    });
  }

  /**
   * Lays the drawing out again with the sizes known now. Pages whose canvas no longer fits are let
   * go (drawn again when near the view); on screen, the page at the top of the view stays put.
   */
  private relayout(drawing: Drawing): void {
    const layout = layoutPages(knownSizes(drawing.source), drawing.zoom, drawing.paneWidth, drawing.pixelRatio);
    const onScreen = drawing === this.live;
    const anchor = onScreen ? this.anchorOf(drawing.layout) : null;
    let changed = false;
    drawing.entries.forEach((entry, i) => {
      const box = layout.pages[i];
      if (sameBox(entry.box, box)) return;
      changed = true;
      if (entry.wrap && entry.box.scale !== box.scale) rescaleMarks(entry.wrap, box.scale / entry.box.scale);
      const resized = entry.box.pixelWidth !== box.pixelWidth || entry.box.pixelHeight !== box.pixelHeight;
      if (resized && (entry.drawn || entry.task)) this.release(entry);
      entry.box = box;
      placeElement(entry, box);
    });
    drawing.layout = layout;
    if (onScreen && changed) this.sizeColumn(layout);
    if (changed && anchor) {
      const box = layout.pages[anchor.page - 1];
      this.scrollArea.scrollTop = box.top + anchor.within * box.cssHeight;
    }
    if (changed) drawing.near = null;
    if (onScreen && changed) this.placeNear(drawing);
  }

  /**
   * The column takes the size of the laid-out pages, which sit at their places in it: a page that
   * gets or loses its canvas is then laid out and painted alone, not with every other page. Its size
   * never depends on its pages, so what changes inside it does not lay out the rest of the window.
   */
  private sizeColumn(layout: PageLayout): void {
    const widest = layout.pages.reduce((most, box) => Math.max(most, box.cssWidth), 0);
    this.column.style.height = `${layout.height}px`;
    this.column.style.width = `${widest + 2 * pageGap}px`;
    this.column.style.contain = "strict";
  }

  /** The page at the top of the view and how far down it the view begins. */
  private anchorOf(layout: PageLayout): { page: number; within: number } | null {
    const top = this.scrollArea.scrollTop;
    const box = layout.pages.find((b) => b.top + b.cssHeight > top);
    if (!box) return null;
    return { page: box.page, within: Math.max(0, top - box.top) / box.cssHeight };
  }

  /** Canvas pixels held right now, shown on the column for anyone who wants to check. */
  private countPixels(): void {
    let total = 0;
    for (const count of this.pixels.values()) total += count;
    this.column.dataset.canvasPixels = String(total);
  }
}
