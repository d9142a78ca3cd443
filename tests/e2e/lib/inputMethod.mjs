// An input method as a Debian desktop runs one: IBus (Debian package `ibus`, with its GTK 3 module
// `ibus-gtk3`) on a bus of this test alone, with the engine `xkb:us::eng`, which types what the
// keyboard layout of the X display gives and composes dead keys itself. The program started with
// `env` hands its keys to it as a desktop's programs do (GTK_IM_MODULE=ibus).
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startSessionBus } from "./accounts.mjs";
import { waitFor } from "./app.mjs";

/** Starts IBus on the display of $DISPLAY; resolves with `{ env, stop }`. */
export async function startInputMethod(engine = "xkb:us::eng") {
  const bus = startSessionBus({ keyring: false });
  const dir = mkdtempSync(join(tmpdir(), "vellora-ibus-"));
  for (const sub of ["config", "cache"]) mkdirSync(join(dir, sub));
  const env = {
    ...process.env,
    ...bus.env,
    XDG_CONFIG_HOME: join(dir, "config"),
    XDG_CACHE_HOME: join(dir, "cache"),
    // No settings service: IBus keeps its settings in memory.
    GSETTINGS_BACKEND: "memory",
  };
  // In the foreground, in a process group of its own: its engines go with it.
  const daemon = spawn("ibus-daemon", ["--panel=disable", "--emoji-extension=disable", "--replace"], {
    env,
    stdio: "ignore",
    detached: true,
  });
  const ibus = (...args) => execFileSync("ibus", args, { env, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  let address = "";
  await waitFor(
    () => {
      try {
        address = ibus("address").trim();
        return address.startsWith("unix:");
      } catch {
        return false;
      }
    },
    { what: "IBus to start" },
  );
  await waitFor(
    () => {
      try {
        ibus("engine", engine);
        return ibus("engine").trim() === engine;
      } catch {
        return false;
      }
    },
    { what: `IBus's engine ${engine}` },
  );
  return {
    env: { GTK_IM_MODULE: "ibus", IBUS_ADDRESS: address },
    stop() {
      try {
        process.kill(-daemon.pid, "SIGTERM");
      } catch {
        // gone already
      }
      bus.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Sets the keyboard layout of the X display (as `setxkbmap` LAYOUT [VARIANT]). */
export function setKeyboardLayout(layout, variant = "") {
  execFileSync("setxkbmap", ["-layout", layout, ...(variant ? ["-variant", variant] : [])]);
}
