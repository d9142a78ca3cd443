// The shell end to end: window, embedded page under the policy, the bridge, permissions, second
// start with a deep link, and local storage across a restart.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { answerDialogs, createProfile, invoke, screenshot, secondStart, startApp, waitFor } from "../lib/app.mjs";

describe("desktop shell", () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    if (app) {
      await screenshot(app.browser, "shell-main-window").catch((e) => console.log(`no screenshot: ${e.message}`));
      await app.stop();
      app.profile.remove();
    }
  });

  test("the window is titled Vellora and opens at 1280x800", async () => {
    const { browser } = app;
    assert.deepEqual(await invoke(browser, "plugin:window|title"), { ok: true, value: "Vellora" });
    const size = await invoke(browser, "plugin:window|inner_size");
    const scale = (await invoke(browser, "plugin:window|scale_factor")).value;
    assert.deepEqual(size.value, { width: 1280 * scale, height: 800 * scale });
    assert.equal(await browser.getTitle(), "Vellora");
  });

  test("the window cannot be made smaller than 900x600", async () => {
    const { browser } = app;
    await browser.setWindowSize(400, 300);
    await waitFor(async () => (await invoke(browser, "plugin:window|inner_size")).value.width !== 1280, {
      timeout: 3000,
      what: "the resize",
    }).catch(() => {});
    const { value } = await invoke(browser, "plugin:window|inner_size");
    assert.ok(value.width >= 900 && value.height >= 600, JSON.stringify(value));
    await browser.setWindowSize(1280, 800);
  });

  test("the page comes from the embedded files under the content security policy", async () => {
    const { browser } = app;
    const location = await browser.execute(() => window.location.href);
    assert.match(location, /^app:\/\/localhost\//);
    const policy = await browser.executeAsync((done) => {
      fetch("app://localhost/").then((r) => done(r.headers.get("Content-Security-Policy")), (e) => done(String(e)));
    });
    assert.match(policy, /^default-src 'self'; img-src 'self' data: blob:/);
    assert.match(policy, /script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+;/);
    assert.match(policy, /connect-src 'self' ipc: ipc:\/\/localhost/);
    // An unknown route of the single-page application answers the page itself.
    const route = await browser.executeAsync((done) => {
      fetch("app://localhost/projects/42").then((r) => r.text().then((t) => done(t)), (e) => done(String(e)));
    });
    assert.match(route, /<title>Vellora<\/title>/);
  });

  test("get_settings and save_settings round-trip through the bridge", async () => {
    const { browser } = app;
    const first = await invoke(browser, "get_settings");
    assert.equal(first.ok, true, JSON.stringify(first));
    assert.equal(typeof first.value.defaultEngine, "string");
    const changed = { ...first.value, fontSize: first.value.fontSize + 1 };
    assert.deepEqual(await invoke(browser, "save_settings", { settings: changed }), { ok: true, value: null });
    assert.deepEqual((await invoke(browser, "get_settings")).value, changed);
    assert.deepEqual(await invoke(browser, "no_such_command"), { ok: false, reason: "Command no_such_command not found" });
  });

  test("plugin commands outside the grants are refused", async () => {
    const { browser } = app;
    const cases = [
      ["plugin:fs|read_file", { path: "/etc/passwd" }, "Command plugin:fs|read_file not allowed by ACL"],
      ["plugin:shell|open", { path: "/bin/sh" }, "Command plugin:shell|open not allowed by ACL"],
      ["plugin:window|close", {}, "Command plugin:window|close not allowed by ACL"],
      ["plugin:deep-link|register", { scheme: "x" }, "Command plugin:deep-link|register not allowed by ACL"],
      ["plugin:opener|open_url", { url: "file:///etc/passwd" }, "Not allowed to open url file:///etc/passwd"],
      ["plugin:tray|new", {}, "plugin tray not found"],
    ];
    for (const [command, args, message] of cases) {
      assert.deepEqual(await invoke(browser, command, args), { ok: false, reason: message }, command);
    }
  });

  test("native dialogs answer through the test switch, and confirm resolves asynchronously", async () => {
    const { browser, profile } = app;
    answerDialogs(profile, "/tmp/chosen.tex", true, false);
    assert.deepEqual(await invoke(browser, "plugin:dialog|open", { options: { title: "Pick" } }), {
      ok: true,
      value: "/tmp/chosen.tex",
    });
    const answers = await browser.executeAsync((done) => {
      Promise.all([window.confirm("First?"), window.confirm("Second?")]).then(done);
    });
    assert.deepEqual(answers, [true, false]);
  });

  test("a script from another origin is blocked by the policy", async () => {
    const { browser } = app;
    let requests = 0;
    const server = createServer((_, res) => {
      requests++;
      res.setHeader("Content-Type", "text/javascript");
      res.end("window.__foreignScriptRan = true;");
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    const url = `http://127.0.0.1:${server.address().port}/evil.js`;
    try {
      const outcome = await browser.executeAsync((url, done) => {
        const violations = [];
        document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
        const script = document.createElement("script");
        script.src = url;
        script.onload = () => done({ loaded: true, ran: Boolean(window.__foreignScriptRan), violations });
        script.onerror = () => setTimeout(() => done({ loaded: false, ran: Boolean(window.__foreignScriptRan), violations }), 100);
        document.head.append(script);
      }, url);
      assert.equal(outcome.loaded, false);
      assert.equal(outcome.ran, false);
      assert.ok(outcome.violations.some((d) => d.startsWith("script-src")), JSON.stringify(outcome));
      const fetched = await browser.executeAsync((url, done) => {
        fetch(url).then(() => done("fetched"), () => done("blocked"));
      }, url);
      assert.equal(fetched, "blocked");
      assert.equal(requests, 0);
    } finally {
      server.close();
    }
  });

  test("the window neither leaves its origin nor opens new windows", async () => {
    const { browser } = app;
    const opened = await browser.execute(() => window.open("https://example.com/") === null);
    assert.equal(opened, true);
    await browser.execute(() => {
      window.location.href = "https://example.com/";
    });
    await new Promise((r) => setTimeout(r, 500));
    assert.match(await browser.execute(() => window.location.href), /^app:\/\/localhost\//);
    assert.equal((await browser.getWindowHandles()).length, 1);
    // The page is still served and the bridge still answers.
    assert.equal((await invoke(browser, "get_settings")).ok, true);
  });

  test("a second start hands a deep link to the running window as an event", async () => {
    const { browser, profile } = app;
    await browser.executeAsync((done) => {
      window.__deepLinks = [];
      const handler = window.__VELLORA_IPC__.transformCallback((message) => window.__deepLinks.push(message));
      window.__VELLORA_IPC__
        .invoke("plugin:event|listen", { event: "deep-link://new-url", target: { kind: "Any" }, handler })
        .then(done, done);
    });
    const started = await secondStart(profile, ["vellora://oauth-callback?x=1"]);
    assert.equal(started.code, 0, started.output);
    await waitFor(async () => (await browser.execute(() => window.__deepLinks.length)) > 0, { what: "the deep-link event" });
    const [message] = await browser.execute(() => window.__deepLinks);
    assert.equal(message.event, "deep-link://new-url");
    assert.deepEqual(message.payload, ["vellora://oauth-callback?x=1"]);
    assert.deepEqual(await invoke(browser, "plugin:deep-link|get_current"), {
      ok: true,
      value: ["vellora://oauth-callback?x=1"],
    });
    // Two arguments, or another scheme: no event, the current link stays.
    assert.equal((await secondStart(profile, ["vellora://a", "vellora://b"])).code, 0);
    assert.equal((await secondStart(profile, ["https://example.com/"])).code, 0);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await browser.execute(() => window.__deepLinks.length), 1);
  });
});

describe("restart", () => {
  test("local storage survives a restart", async () => {
    let app = await startApp();
    const profile = app.profile;
    try {
      await app.browser.execute(() => localStorage.setItem("vellora.e2e", "kept"));
      await app.stop();
      app = await startApp({ profile });
      assert.equal(await app.browser.execute(() => localStorage.getItem("vellora.e2e")), "kept");
      await screenshot(app.browser, "shell-after-restart");
    } finally {
      await app.stop();
      profile.remove();
    }
  });

  test("a first start with a deep link makes it the current one", async () => {
    const app = await startApp({ args: ["VELLORA://oauth-callback?y=2"] });
    try {
      assert.deepEqual(await invoke(app.browser, "plugin:deep-link|get_current"), {
        ok: true,
        value: ["vellora://oauth-callback?y=2"],
      });
    } finally {
      await app.stop();
      app.profile.remove();
    }
  });
});

describe("start-up and exit", () => {
  test("a data folder that cannot be created ends the start with the set-up message", async () => {
    const profile = createProfile();
    try {
      mkdirSync(profile.data, { recursive: true });
      writeFileSync(profile.appDataDir, "a file where the data folder belongs");
      const ended = await secondStart(profile);
      assert.notEqual(ended.code, 0);
      assert.match(
        ended.output,
        /Failed to setup app: error encountered during setup hook: Failed to create app data directory: .*\(os error \d+\)/,
      );
      assert.equal(existsSync(join(profile.appDataDir, "vellora.db")), false);
    } finally {
      profile.remove();
    }
  });

  test("ending the program closes its window with exit status 0", async () => {
    const profile = createProfile();
    try {
      const ended = await secondStart(profile, [], {
        onSpawn: (child) => {
          waitFor(() => existsSync(join(profile.appDataDir, "vellora.db")), { what: "the database" }).then(
            () => child.kill("SIGTERM"),
            () => child.kill("SIGKILL"),
          );
        },
      });
      assert.equal(ended.code, 0, ended.output);
      assert.equal(existsSync(profile.socket), false);
    } finally {
      profile.remove();
    }
  });
});
