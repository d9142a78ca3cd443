// Home in the real window at 1280×720 and 1920×1080: nothing runs past the window's edge, a long
// project path in the recent list is cut with an ellipsis inside its own column, template titles
// take up to two lines instead of being cut, and the description that mixes Arabic with English
// reads in its own direction.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { openFolder, screenshot, startApp, waitFor } from "../lib/app.mjs";
import { resizeWindow } from "../lib/window.mjs";

const sizes = [
  [1280, 720],
  [1920, 1080],
];

/** What Home's layout looks like, measured in the page. */
function measureHome() {
  const rect = (element) => element.getBoundingClientRect();
  const recent = document.querySelector('section[aria-labelledby="recent-heading"]');
  const templates = document.querySelector('section[aria-labelledby="templates-heading"]');
  const path = recent.querySelector("li button span.block");
  const cards = [...templates.querySelectorAll(".grid > div > button")];
  const titles = cards.map((card) => card.querySelector("div + div > span"));
  const lesson = cards.find((card) => card.textContent.includes("Lesson plan"));
  const description = lesson.querySelector("div + div > span + span");
  const scroller = document.querySelector("h1").closest(".overflow-y-auto");
  return {
    pageOverflow: document.documentElement.scrollWidth - innerWidth,
    scrollerOverflow: scroller.scrollWidth - scroller.clientWidth,
    pathRight: Math.round(rect(path).right),
    recentRight: Math.round(rect(recent).right),
    templatesLeft: Math.round(rect(templates).left),
    pathCut: path.scrollWidth > path.clientWidth,
    pathEllipsis: getComputedStyle(path).textOverflow,
    cutTitles: titles
      .filter((t) => t.scrollHeight > t.clientHeight + 1 || t.scrollWidth > t.clientWidth + 1)
      .map((t) => t.textContent),
    titleLines: Math.max(...titles.map((t) => Math.round(t.clientHeight / parseFloat(getComputedStyle(t).lineHeight)))),
    descriptionDirection: getComputedStyle(description).direction,
    descriptionBidi: getComputedStyle(description).unicodeBidi,
    arabicRuns: [...description.querySelectorAll("bdi, [dir]")].map((e) => [e.textContent, e.getAttribute("dir") ?? e.localName]),
  };
}

describe("home layout", () => {
  let app;

  before(async () => {
    app = await startApp();
    const folder = join(
      app.profile.home,
      "Documents",
      "University of somewhere far away",
      "Research projects of the year 2026",
      "A thesis on typesetting right-to-left text in LaTeX",
    );
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "main.tex"), "\\documentclass{article}\n\\begin{document}\nHello.\n\\end{document}\n");
    await openFolder(app, folder);
    await (await app.browser.$('button[aria-label="Home"]')).click();
    await (await app.browser.$('section[aria-labelledby="recent-heading"] li')).waitForExist({ timeout: 20000 });
    await waitFor(async () => app.browser.execute(() => document.body.textContent.includes("Lesson plan")), {
      what: "the templates",
    });
  });

  after(async () => {
    if (app) {
      await app.browser.setWindowSize(1280, 800).catch(() => {});
      await app.stop();
      app.profile.remove();
    }
  });

  for (const [width, height] of sizes) {
    test(`at ${width}×${height} everything stays in its column and inside the window`, async () => {
      const { browser } = app;
      await resizeWindow(browser, width, height);
      const home = await browser.execute(measureHome);
      await screenshot(browser, `home-${width}x${height}`);
      assert.ok(home.pageOverflow <= 0 && home.scrollerOverflow <= 0, `no horizontal overflow: ${JSON.stringify(home)}`);
      if (width >= 1024) {
        assert.ok(home.pathRight <= home.recentRight, `the path ends inside the recent column: ${JSON.stringify(home)}`);
        assert.ok(home.pathRight < home.templatesLeft, `the path stops before the templates: ${JSON.stringify(home)}`);
      }
      assert.ok(home.pathCut, "the long path is cut");
      assert.equal(home.pathEllipsis, "ellipsis");
      assert.deepEqual(home.cutTitles, [], "no template title is cut");
      assert.ok(home.titleLines <= 2);
      assert.equal(home.descriptionDirection, "ltr", "the description reads as the interface does");
      assert.deepEqual(home.arabicRuns, [["مذكرة تقنية", "rtl"]], "its Arabic words are a right-to-left run of their own");
    });
  }
});
