// SyncTeX on the preview's page elements: where they are, marks drawn on them, the point clicked.
import type { ForwardBox } from "../../lib/types";
import { planMarks, pointOnPage, viewCentre, type PdfPoint, type PlacedPage } from "./syncGeometry";

const pageSelector = ".pdf-page-wrap";

/** A page element's place in the page column (its offset parent is the scroll area). */
function placed(wrap: HTMLElement): PlacedPage {
  return {
    page: Number(wrap.dataset.page),
    scale: Number(wrap.dataset.scale),
    left: wrap.offsetLeft,
    top: wrap.offsetTop,
    width: wrap.offsetWidth,
    height: wrap.offsetHeight,
  };
}

/** The preview's page elements as forward search needs them. */
export interface PageElements {
  /** The page's element, in the page column (null while no document is shown or it has no such page). */
  pageElement(page: number): HTMLElement | null;
  /** Every page element made so far, including those of pages far from the view. */
  madePageElements(): HTMLElement[];
}

/**
 * Marks the boxes on the page of the first box and scrolls them into the middle of the view;
 * false when that page has no element yet (the marks then wait for the next drawing).
 */
export function drawSyncMarks(pages: PageElements, scrollArea: HTMLElement, boxes: ForwardBox[]): boolean {
  if (boxes.length === 0) return true;
  const wrap = pages.pageElement(boxes[0].page);
  if (!wrap) return false;
  const plan = planMarks(boxes, placed(wrap), scrollArea.clientHeight);
  for (const page of pages.madePageElements()) {
    for (const old of page.querySelectorAll(".pdf-sync-mark")) old.remove();
  }
  for (const mark of plan.marks) {
    const element = document.createElement("div");
    element.className = "pdf-sync-mark";
    Object.assign(element.style, {
      left: `${mark.left}px`,
      top: `${mark.top}px`,
      width: `${mark.width}px`,
      height: `${mark.height}px`,
    });
    wrap.append(element);
  }
  scrollArea.scrollTo({ top: plan.scrollTop, left: plan.scrollLeft, behavior: "smooth" });
  return true;
}

/** The page point under a click on the page column, or null outside the pages. */
export function clickedPoint(event: { target: EventTarget | null; clientX: number; clientY: number }): PdfPoint | null {
  const wrap = event.target instanceof Element ? event.target.closest<HTMLElement>(pageSelector) : null;
  if (!wrap) return null;
  const rect = wrap.getBoundingClientRect();
  const page = { ...placed(wrap), left: rect.left, top: rect.top };
  return pointOnPage(page, event.clientX, event.clientY);
}

/** The PDF point in the middle of the scroll area's view. */
export function centreOfView(column: HTMLElement, scrollArea: HTMLElement): PdfPoint | null {
  const pages = [...column.querySelectorAll<HTMLElement>(pageSelector)].map(placed);
  return viewCentre(pages, {
    scrollTop: scrollArea.scrollTop,
    scrollLeft: scrollArea.scrollLeft,
    width: scrollArea.clientWidth,
    height: scrollArea.clientHeight,
  });
}
