// Memory of the real program: the proportional set size of the program and its web-view processes
// at idle on Home, and after opening and editing a 20,000-line LaTeX file. Not a test: it prints
// figures. Run it through bench/memory.sh.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { denseDocument } from "./lib/documents.mjs";
import { harness, loadAverage, median, processTree, report, sleep, startTimed } from "./lib/measure.mjs";

const runs = Number(process.argv[2] ?? 3);
const work = resolve(process.argv[3] ?? "build/bench/memory");
const settleMs = Number(process.env.VELLORA_BENCH_SETTLE_MS ?? 15000);
const { answerDialogs, createProfile, invoke, openFileName, waitFor } = harness;

const project = join(work, "long");
mkdirSync(project, { recursive: true });
writeFileSync(join(project, "main.tex"), denseDocument(20000));

const describe = (rows) => rows.map((r) => `${r.name} ${(r.pss / 1024).toFixed(0)}`).join(", ");
const total = (rows) => rows.reduce((sum, r) => sum + r.pss, 0) / 1024;

const profile = createProfile();
try {
  {
    const { app } = await startTimed({ profile });
    await invoke(app.browser, "get_settings", {});
    await app.stop();
  }
  const idle = [];
  const editing = [];
  const loads = [loadAverage()];
  for (let run = 0; run < runs; run++) {
    await sleep(1000);
    const { app, pid } = await startTimed({ profile });
    const { browser } = app;
    try {
      await (await browser.$("//button[contains(., 'Open folder')]")).waitForClickable({ timeout: 60000 });
      await sleep(settleMs);
      idle.push(processTree(pid));

      answerDialogs(profile, project);
      await (await browser.$("//button[contains(., 'Open folder')]")).click();
      await waitFor(async () => (await openFileName(browser)) === "main.tex", { timeout: 60000, what: "main.tex" });
      const editor = await browser.$(".cm-content");
      await editor.waitForExist({ timeout: 60000 });
      await editor.click();
      // Edits at the end, in the middle and at the top, with math (the preview) and a command
      // (completion) among them.
      for (const keys of [["Control", "End"], ["PageUp"], ["PageUp"]]) {
        await browser.keys(keys);
        await browser.keys(["Enter", ..."New text $x^2 + \\alpha$ and \\textbf{more}."]);
      }
      await browser.keys(["Control", "Home"]);
      await browser.keys([..."% edited\n"]);
      await sleep(settleMs);
      editing.push(processTree(pid));
    } finally {
      await app.stop();
    }
  }
  loads.push(loadAverage());
  console.log(`Memory (proportional set size), ${runs} starts (load average before: ${loads[0]}; after: ${loads[1]})`);
  for (let i = 0; i < runs; i++) {
    console.log(`  start ${i + 1}: idle ${total(idle[i]).toFixed(0)} MB (${describe(idle[i])})`);
    console.log(`           20,000-line file edited ${total(editing[i]).toFixed(0)} MB (${describe(editing[i])})`);
  }
  const privateMB = (rows) => rows.reduce((sum, r) => sum + r.written, 0) / 1024;
  console.log(
    `  written private memory (does not depend on what else runs): idle ${median(idle.map(privateMB)).toFixed(0)} MB, ` +
      `20,000-line file edited ${median(editing.map(privateMB)).toFixed(0)} MB (medians)`,
  );
  report("idle on Home (median)", median(idle.map(total)), 180, "MB");
  report("20,000-line file open and edited (median)", median(editing.map(total)), 250, "MB");
} finally {
  profile.remove();
}
