// What the account tests stand up around the program: a stand-in of the identity provider's
// frontend API over TLS (with a test certificate authority made here), the compile-and-storage
// stand-in checking the provider's session tokens, a private session bus with or without a real
// Secret Service on it, and a "system browser" that only notes the addresses it is given.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { clickButton, screenshot, waitFor } from "./app.mjs";

const serverDir = fileURLToPath(new URL("../../server/", import.meta.url));

/** The frontend-API host of the test instance: one label and the provider's development domain. */
export const providerHost = "vellora-e2e.clerk.accounts.dev";

/** A publishable key of a development instance naming `host`. */
export const keyFor = (host) => `pk_test_${Buffer.from(`${host}$`).toString("base64")}`;

function makeCertificates(dir, host) {
  const run = (...args) => execFileSync("openssl", args, { cwd: dir, stdio: "ignore" });
  run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key",
    "-out", "ca.pem", "-days", "2", "-subj", "/CN=Vellora Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
    "-addext", "keyUsage=critical,keyCertSign,cRLSign");
  run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key",
    "-out", "server.csr", "-subj", `/CN=${host}`);
  writeFileSync(join(dir, "ext.cnf"),
    `subjectAltName=DNS:${host}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
  run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
    "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf");
}

/** Starts a stand-in script; it prints one JSON line when ready and ends when its input closes. */
async function startScript(script, args) {
  const child = spawn("python3", [join(serverDir, script), ...args], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolve, reject) => {
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`${script} ended (${code})`)));
    createInterface({ input: child.stdout }).once("line", resolve);
  });
  return { ports: JSON.parse(line), stop: () => child.stdin.end() };
}

/**
 * The identity provider's stand-in and the compile-and-storage stand-in that trusts its session
 * tokens. `env` is what the program needs to use them under the test switch.
 */
export async function startProviders() {
  const dir = mkdtempSync(join(tmpdir(), "vellora-accounts-"));
  makeCertificates(dir, providerHost);
  const secretFile = join(dir, "session-secret");
  const provider = await startScript("provider_stand_in.py", ["--tls-cert", join(dir, "server.pem"), "--tls-key",
    join(dir, "server.key"), "--host", providerHost, "--secret-file", secretFile]);
  const storage = await startScript("stand_in_server.py", ["--session-secret-file", secretFile]);
  const control = `http://127.0.0.1:${provider.ports.control}`;
  const ask = async (path, body) => {
    const reply = await fetch(control + path, body === undefined ? {} : { method: "POST", body: JSON.stringify(body) });
    if (!reply.ok) throw new Error(`${path}: ${reply.status} ${await reply.text()}`);
    return reply.json();
  };
  return {
    env: {
      VELLORA_TEST_CLERK_KEY: keyFor(providerHost),
      VELLORA_TEST_CLERK_CA: join(dir, "ca.pem"),
      VELLORA_TEST_CLERK_CONNECT_TO: `${providerHost}:443:127.0.0.1:${provider.ports.https}`,
    },
    serverUrl: `http://127.0.0.1:${storage.ports.http}`,
    addUser: (user) => ask("/_control/user", user),
    emails: () => ask("/_control/emails"),
    /** The code last "sent" to `email`. */
    async codeFor(email) {
      let code;
      await waitFor(async () => {
        code = (await ask("/_control/emails")).filter((e) => e.email === email).at(-1)?.code;
        return code !== undefined;
      }, { what: `a code for ${email}` });
      return code;
    },
    finishGoogle: (account) => ask("/_control/google", account),
    /** The next matching provider request(s) fail: {path, method?, status? (0: connection closed), times?}. */
    fail: (rule) => ask("/_control/fail", rule),
    requests: () => ask("/_control/requests"),
    verify: (token) => ask("/_control/verify", { token }),
    /** Session tokens made from now on last `seconds` (60 at start). */
    tokenSeconds: (seconds) => ask("/_control/token-seconds", { seconds }),
    reset: () => ask("/_control/reset", {}),
    storageRequests: async () => (await fetch(`http://127.0.0.1:${storage.ports.http}/_control/requests`)).json(),
    /** The storage stand-in's next matching request(s) get a scripted reply (stand_in_server.py), as
     * {path, method?, times?, action? "hang", ...}. */
    async scriptStorage(rule) {
      await fetch(`http://127.0.0.1:${storage.ports.http}/_control/script`, { method: "POST", body: JSON.stringify(rule) });
    },
    /** Puts a project into the storage stand-in as given ({id, name, main_file, updated_at, files}),
     * as another device's program might have left it. */
    async storeProject(project) {
      await fetch(`http://127.0.0.1:${storage.ports.http}/_control/project`, { method: "POST", body: JSON.stringify(project) });
    },
    /** Lets go of every request the storage stand-in holds unanswered. */
    async releaseStorage() {
      await fetch(`http://127.0.0.1:${storage.ports.http}/_control/release`, { method: "POST", body: "{}" });
    },
    stop() {
      provider.stop();
      storage.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * A session bus of this test alone. With `keyring`, gnome-keyring's Secret Service runs on it
 * with a fresh keyring, unlocked; without, no secret store is there. The bus starts no service
 * on request, so nothing else ever appears on it.
 */
export function startSessionBus({ keyring }) {
  const dir = mkdtempSync(join(tmpdir(), "vellora-bus-"));
  for (const sub of ["home", "run"]) mkdirSync(join(dir, sub));
  chmodSync(join(dir, "run"), 0o700);
  writeFileSync(join(dir, "bus.conf"),
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" ` +
    `"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n<busconfig><type>session</type>` +
    `<listen>unix:dir=${dir}</listen><auth>EXTERNAL</auth><policy context="default">` +
    `<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n`);
  const [address, busPid] = execFileSync("dbus-daemon",
    [`--config-file=${join(dir, "bus.conf")}`, "--fork", "--print-address=1", "--print-pid=1"], { encoding: "utf8" })
    .trim().split("\n");
  let keyringPid = null;
  if (keyring) {
    const out = execFileSync("gnome-keyring-daemon", ["--unlock", "--components=secrets", "--daemonize"], {
      input: "vellora-test",
      encoding: "utf8",
      env: { ...process.env, HOME: join(dir, "home"), XDG_DATA_HOME: join(dir, "home/data"),
        XDG_RUNTIME_DIR: join(dir, "run"), DBUS_SESSION_BUS_ADDRESS: address },
    });
    keyringPid = Number(/GNOME_KEYRING_PID=(\d+)/.exec(out)?.[1]);
    // The daemon answers before it owns its name on the bus.
    const owned = () =>
      execFileSync("dbus-send", [`--bus=${address}`, "--print-reply", "--dest=org.freedesktop.DBus", "/",
        "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"], { encoding: "utf8" }).includes("boolean true");
    const deadline = Date.now() + 60000;
    while (!owned()) {
      if (Date.now() > deadline) throw new Error("the Secret Service did not come up");
      execFileSync("sleep", ["0.1"]);
    }
  }
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    stop() {
      for (const pid of [keyringPid, Number(busPid)]) {
        try {
          if (pid) process.kill(pid);
        } catch {
          // already gone
        }
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * Makes the profile's default web browser a recorder: every address the program opens "in the
 * browser" is appended to a file, and nothing is fetched. Answers the list of addresses so far.
 */
export function recordBrowser(profile) {
  const log = join(profile.root, "browser.log");
  const recorder = join(profile.root, "browser.sh");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(recorder, 0o755);
  mkdirSync(join(profile.data, "applications"), { recursive: true });
  writeFileSync(join(profile.data, "applications", "vellora-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${recorder} %u\n` +
    `MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`);
  writeFileSync(join(profile.config, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=vellora-test-browser.desktop\n" +
    "x-scheme-handler/http=vellora-test-browser.desktop\n");
  return () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);
}

// The account area of the toolbar on the desktop, and the provider's user button in it.
export const accountArea = '//*[@data-testid="account-area"]';
export const userButton = ".cl-userButtonTrigger";

export async function signedOutControls(browser) {
  await (await browser.$(`${accountArea}//button[contains(., 'Sign in')]`)).waitForDisplayed({ timeout: 60000 });
}

export async function signedIn(browser) {
  await (await browser.$(userButton)).waitForDisplayed({ timeout: 60000 });
}

async function typeInto(browser, selector, text) {
  const field = await browser.$(selector);
  await field.waitForDisplayed({ timeout: 20000 });
  await field.setValue(text);
}

async function pressContinue(browser) {
  const button = await browser.$(".cl-formButtonPrimary");
  await button.waitForClickable({ timeout: 20000 });
  await button.click();
}

/** Signs in through the provider's prebuilt modal with an identifier and a password; `shot`
 * names a screenshot of the filled-in first step. */
export async function signInWithPassword(browser, identifier, password, shot) {
  await signedOutControls(browser);
  await (await browser.$(`${accountArea}//button[contains(., 'Sign in')]`)).click();
  await typeInto(browser, "input[name=identifier]", identifier);
  if (shot) await screenshot(browser, shot);
  await pressContinue(browser);
  await typeInto(browser, "input[name=password]", password);
  await pressContinue(browser);
  await signedIn(browser);
}

/** Saves the server address in the Settings dialog, as a user does. */
export async function setServerAddress(browser, url) {
  await (await browser.$('button[aria-label="Settings"]')).click();
  const field = await browser.$("#srv-url");
  await field.waitForDisplayed({ timeout: 20000 });
  await field.clearValue();
  await field.setValue(url);
  await clickButton(browser, "Save");
}
