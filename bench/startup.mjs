// Start-up of the real program: from the process's start to Home drawn with its recent projects and
// templates and ready for input (the page's "first-screen" mark), on a profile that has been used
// before (a database with recent projects, the web view's storage in place). Not a test: it prints
// figures. Run it through bench/startup.sh.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { cpuTimes, harness, loadAverage, markTime, median, report, sleep, startTimed } from "./lib/measure.mjs";

const runs = Number(process.argv[2] ?? 7);
const work = resolve(process.argv[3] ?? "build/bench/startup");
const { createProfile, invoke } = harness;

const profile = createProfile();
const folders = ["Thesis", "Lecture notes", "Article", "Letter", "مذكرة"].map((name) => {
  const folder = join(work, name);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "main.tex"), "\\documentclass{article}\n\\begin{document}\nText.\n\\end{document}\n");
  return folder;
});

/**
 * How long Home takes to be drawn anew whole, `count` times: the page's background changes
 * (which every pixel shows) and the time runs to the frame after the next. What each later
 * repaint of Home (a hover, a scroll, its lists arriving) costs grows with it.
 */
async function fullRepaints(browser, count) {
  return await browser.executeAsync((count, done) => {
    const times = [];
    const root = document.documentElement;
    const saved = root.style.backgroundColor;
    const step = () => {
      const started = performance.now();
      root.style.backgroundColor = times.length % 2 ? "rgb(255, 255, 254)" : "rgb(254, 255, 255)";
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          times.push(performance.now() - started);
          if (times.length < count) setTimeout(step, 50);
          else {
            root.style.backgroundColor = saved;
            done(times);
          }
        }),
      );
    };
    step();
  }, count);
}

try {
  // A first start leaves what a user's profile holds: the database, recent projects, web storage.
  // It also starts the session's accessibility bus (GTK asks for it on its first start in a
  // session), which then stays up for the timed starts, as it is on a desktop.
  {
    const { app } = await startTimed({ profile });
    for (const folder of folders) {
      const opened = await invoke(app.browser, "open_project", { path: folder });
      if (!opened.ok) throw new Error(`could not open ${folder}: ${opened.reason}`);
    }
    await app.stop();
  }
  const rows = [];
  let repaints = [];
  const loads = [loadAverage()];
  for (let run = 0; run < runs; run++) {
    await sleep(1000);
    const { app, startedAt, pid } = await startTimed({ profile });
    try {
      const shown = await markTime(app.browser, "first-screen");
      const cpu = cpuTimes(pid);
      const page = await app.browser.execute(() => {
        const paint = performance.getEntriesByName("first-contentful-paint")[0];
        const render = performance.getEntriesByName("vellora:first-render", "mark")[0];
        return {
          origin: performance.timeOrigin,
          render: render ? performance.timeOrigin + render.startTime : null,
          paint: paint ? performance.timeOrigin + paint.startTime : null,
          recent: document.querySelectorAll("main li, main [data-testid=recent-project]").length,
          buttons: document.querySelectorAll("main button").length,
        };
      });
      rows.push({
        page: page.origin - startedAt,
        render: page.render === null ? NaN : page.render - startedAt,
        paint: page.paint === null ? NaN : page.paint - startedAt,
        shown: shown - startedAt,
        cpu,
        buttons: page.buttons,
      });
      if (run === runs - 1) {
        await sleep(1000); // the work that waits for the first screen runs first
        repaints = await fullRepaints(app.browser, 20);
      }
    } finally {
      await app.stop();
    }
  }
  loads.push(loadAverage());

  console.log(`Start-up to an interactive Home, ${runs} starts (load average before: ${loads[0]}; after: ${loads[1]})`);
  for (const [i, r] of rows.entries()) {
    console.log(
      `  start ${i + 1}: page requested ${r.page.toFixed(0)} ms, first render ${r.render.toFixed(0)} ms, ` +
        `first content drawn ${r.paint.toFixed(0)} ms, ` +
        `Home interactive ${r.shown.toFixed(0)} ms (${r.buttons} buttons); processor time by then ` +
        Object.entries(r.cpu).map(([name, ms]) => `${name} ${ms.toFixed(0)}`).join(", ") + " ms",
    );
  }
  // Where the start goes: the processes' own start up to the page's request, the bundle up to the
  // interface's first render, then drawing Home (empty, then with its lists).
  const medianOf = (pick) => median(rows.map(pick)).toFixed(0);
  console.log(
    `  medians: page requested ${medianOf((r) => r.page)} ms, first render ${medianOf((r) => r.render)} ms, ` +
      `first content drawn ${medianOf((r) => r.paint)} ms`,
  );
  const cpuTotal = (r) => Object.values(r.cpu).reduce((a, b) => a + b, 0);
  console.log(`  median processor time of all the program's processes by Home interactive: ${median(rows.map(cpuTotal)).toFixed(0)} ms`);
  console.log(`  Home drawn anew whole (median of ${repaints.length}, last start): ${median(repaints).toFixed(0)} ms`);
  report("Home interactive (median)", median(rows.map((r) => r.shown)), 800, "ms");
} finally {
  profile.remove();
}
