// The page column of the preview, kept outside React: every page element is laid out at its final
// size at once, but only the pages in and near the view hold a drawn canvas. A new layout (new
// document, zoom or width) is prepared off screen and replaces the old pages in one step once its
// visible pages are drawn, so the reader never sees blank pages in between.
import {
  canvasBudgetPixels,
  layoutPages,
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

export interface PageSource {
  pages: DrawablePage[];
  sizes: PageSize[];
}

interface PageEntry {
  box: PageBox;
  wrap: HTMLDivElement;
  canvas: HTMLCanvasElement;
  task: DrawTask | null;
  drawn: boolean;
}

interface Drawing {
  source: PageSource;
  layout: PageLayout;
  entries: PageEntry[];
  /** No more drawing: a newer layout or document is on its way. */
  frozen: boolean;
  drawing: boolean;
}

export interface ColumnEvents {
  /** A page of the shown document could not be drawn. */
  onError(failure: unknown): void;
  /** New pages have replaced the old ones. */
  onReplaced?(): void;
}

export const pageTitle = "Click to show the LaTeX source of this line";

function isCancellation(failure: unknown): boolean {
  return typeof failure === "object" && failure !== null && (failure as Error).name === "RenderingCancelledException";
}

function pageElement(box: PageBox): PageEntry {
  const wrap = document.createElement("div");
  wrap.className = "pdf-page-wrap relative mx-auto cursor-text";
  wrap.style.width = `${box.cssWidth}px`;
  wrap.style.height = `${box.cssHeight}px`;
  wrap.dataset.page = String(box.page);
  wrap.dataset.scale = String(box.scale);
  wrap.title = pageTitle;
  const canvas = document.createElement("canvas");
  canvas.className = "pdf-page block bg-white shadow";
  canvas.setAttribute("aria-label", `Page ${box.page}`);
  canvas.width = 0;
  canvas.height = 0;
  canvas.style.width = `${box.cssWidth}px`;
  canvas.style.height = `${box.cssHeight}px`;
  wrap.append(canvas);
  return { box, wrap, canvas, task: null, drawn: false };
}

export class PageColumn {
  private generation = 0;
  private live: Drawing | null = null;
  /** Pages of a layout being prepared off screen. */
  private preparing: PageEntry[] = [];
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
    const layout = layoutPages(source.sizes, zoom, paneWidth, pixelRatio);
    const entries = layout.pages.map(pageElement);
    const plan = planDrawing(layout, scrollTopFor(fraction, layout, clientHeight), clientHeight);
    const drawing: Drawing = { source, layout, entries, frozen: false, drawing: false };
    this.preparing = entries;
    for (const box of plan.pages.slice(0, plan.visible)) {
      try {
        await this.draw(drawing, entries[box.page - 1]);
      } catch (failure) {
        if (generation === this.generation && !isCancellation(failure)) this.events.onError(failure);
        this.releaseAll(entries);
        return;
      }
      if (generation !== this.generation) {
        this.releaseAll(entries);
        return;
      }
    }
    const old = this.live;
    this.live = drawing;
    this.preparing = [];
    this.column.replaceChildren(...entries.map((entry) => entry.wrap));
    if (old) this.releaseAll(old.entries);
    this.scrollArea.scrollTop = fraction * this.scrollArea.scrollHeight;
    this.refresh();
    this.events.onReplaced?.();
  }

  /** Stops all drawing (the pages drawn so far stay on screen) until the next `show`. */
  hold(): void {
    this.generation++;
    for (const entry of this.preparing) entry.task?.cancel();
    if (!this.live) return;
    this.live.frozen = true;
    for (const entry of this.live.entries) entry.task?.cancel();
  }

  /** Draws the pages that came near the view and lets go of those that went far. */
  refresh(): void {
    const live = this.live;
    if (!live || live.frozen) return;
    const keep = new Set(this.plan(live).pages.map((box) => box.page));
    for (const entry of live.entries) {
      if (!keep.has(entry.box.page) && (entry.drawn || entry.task)) this.release(entry, live.source);
    }
    if (!live.drawing) void this.drawNear(live);
  }

  /** Removes every page. */
  clear(): void {
    this.hold();
    if (this.live) this.releaseAll(this.live.entries);
    this.live = null;
    this.column.replaceChildren();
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
    const { box, canvas } = entry;
    const page = drawing.source.pages[box.page - 1];
    const viewport = page.getViewport({ scale: box.renderScale }) as never;
    canvas.width = box.pixelWidth;
    canvas.height = box.pixelHeight;
    this.pixels.set(canvas, box.pixelWidth * box.pixelHeight);
    this.countPixels();
    const task = page.render({ canvas, viewport });
    entry.task = task;
    try {
      await task.promise;
      if (entry.task === task) entry.drawn = true;
    } finally {
      if (entry.task === task) entry.task = null;
    }
  }

  private release(entry: PageEntry, source?: PageSource): void {
    if (entry.drawn && !entry.task) source?.pages[entry.box.page - 1].cleanup?.();
    entry.task?.cancel();
    entry.task = null;
    entry.drawn = false;
    // A canvas of no size gives its backing store back at once.
    entry.canvas.width = 0;
    entry.canvas.height = 0;
    this.pixels.delete(entry.canvas);
    this.countPixels();
  }

  private releaseAll(entries: PageEntry[]): void {
    for (const entry of entries) if (this.pixels.has(entry.canvas) || entry.task) this.release(entry);
  }

  /** Canvas pixels held right now, shown on the column for anyone who wants to check. */
  private countPixels(): void {
    let total = 0;
    for (const count of this.pixels.values()) total += count;
    this.column.dataset.canvasPixels = String(total);
  }
}
