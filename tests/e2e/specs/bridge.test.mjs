// Who may call the command bridge: only our own page, with a POST that names the page origin.
// A sandboxed frame inside the page (origin "null"), a no-cors fetch and other methods are
// refused before any command runs; the files on disk and the recent projects show it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { closeApp, invoke, startApp } from "../lib/app.mjs";

/** Fetches a command with `init` from inside a sandboxed frame of the page (origin "null"). */
async function fetchFromSandboxedFrame(browser, command, init) {
  await browser.execute(() => {
    document.getElementById("probe-frame")?.remove();
    const frame = document.createElement("iframe");
    frame.id = "probe-frame";
    frame.setAttribute("sandbox", "allow-scripts");
    frame.srcdoc = "<p>probe</p>";
    document.body.append(frame);
  });
  const frame = await browser.$("#probe-frame");
  await frame.waitForExist();
  await browser.switchFrame(frame);
  try {
    return await browser.executeAsync(
      (command, init, done) => {
        fetch("ipc://localhost/" + command, init).then(
          (response) => done({ origin: String(self.origin), type: response.type, status: response.status }),
          (error) => done({ origin: String(self.origin), failed: String(error) }),
        );
      },
      command,
      init,
    );
  } finally {
    await browser.switchFrame(null);
  }
}

/** A fetch from the page itself, with whatever method and mode. */
async function fetchFromPage(browser, command, init) {
  return await browser.executeAsync(
    (command, init, done) => {
      fetch("ipc://localhost/" + command, init).then(
        (response) => response.text().then((text) => done({ status: response.status, type: response.type, text })),
        (error) => done({ failed: String(error) }),
      );
    },
    command,
    init,
  );
}

describe("command bridge callers", () => {
  let app;
  let project;
  let other;
  before(async () => {
    project = mkdtempSync(join(tmpdir(), "vellora-bridge-"));
    other = mkdtempSync(join(tmpdir(), "vellora-bridge-other-"));
    writeFileSync(join(project, "main.tex"), "\\documentclass{article}\n");
    writeFileSync(join(other, "main.tex"), "\\documentclass{article}\n");
    app = await startApp();
    const opened = await invoke(app.browser, "open_project", { path: project });
    assert.equal(opened.ok, true, JSON.stringify(opened));
  });
  after(async () => {
    await closeApp(app);
    for (const folder of [project, other]) if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test("a sandboxed frame of the page can neither write a file nor open a project", async () => {
    const { browser } = app;
    const write = { path: "from-frame.tex", content: "written by a frame" };
    const noCors = await fetchFromSandboxedFrame(browser, "write_file", {
      method: "POST",
      mode: "no-cors",
      body: JSON.stringify(write),
    });
    assert.equal(noCors.origin, "null", JSON.stringify(noCors));
    const cors = await fetchFromSandboxedFrame(browser, "write_file", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(write),
    });
    assert.ok(cors.failed, JSON.stringify(cors));
    await fetchFromSandboxedFrame(browser, "open_project", { method: "POST", mode: "no-cors", body: JSON.stringify({ path: other }) });

    assert.equal(existsSync(join(project, "from-frame.tex")), false);
    const recent = await invoke(browser, "list_recent_projects");
    assert.equal(recent.ok, true, JSON.stringify(recent));
    assert.deepEqual(
      recent.value.map((p) => p.path),
      [project],
      "only the project the page opened is recent",
    );
    // The page's own scope is still the first project.
    assert.deepEqual(await invoke(browser, "file_exists", { path: "main.tex" }), { ok: true, value: true });
  });

  test("the page itself may call only with POST", async () => {
    const { browser } = app;
    const body = JSON.stringify({ path: "from-put.tex", content: "x" });
    const put = await fetchFromPage(browser, "write_file", { method: "PUT", headers: { "Content-Type": "application/json" }, body });
    assert.ok(put.failed || put.status === 403, JSON.stringify(put));
    const get = await fetchFromPage(browser, "get_settings", { method: "GET" });
    assert.ok(get.failed || get.status === 403, JSON.stringify(get));
    assert.equal(existsSync(join(project, "from-put.tex")), false);

    const post = await fetchFromPage(browser, "write_file", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ path: "from-page.tex", content: "x" }),
    });
    assert.equal(post.status, 200, JSON.stringify(post));
    assert.equal(existsSync(join(project, "from-page.tex")), true);
  });
});
