// What the program sets in its own environment for GTK's start stays its own: the processes it
// starts (the web view's, compilers, the user's own programs) see the user's environment.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { createProfile, secondStart, waitFor } from "../lib/app.mjs";

/** The environment of the first web view process started by `pid`, or null while there is none. */
function webProcessEnvironment(pid) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent !== pid || !name.startsWith("WebKitWebProces")) continue;
      const pairs = readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").filter(Boolean);
      // Part way through exec the process already bears its new name while its environment is
      // not yet in place and reads as empty.
      if (pairs.length === 0) continue;
      return new Map(pairs.map((pair) => [pair.slice(0, pair.indexOf("=")), pair.slice(pair.indexOf("=") + 1)]));
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

describe("environment", () => {
  // GTK's OpenGL probe is turned off for the program's own start only; a value the user has set
  // is kept, for the program and for what it starts.
  const cases = [
    { user: undefined, seen: undefined },
    { user: "disable", seen: "disable" },
  ];
  for (const { user, seen } of cases) {
    test(`GDK_GL ${user ?? "unset"} by the user reaches the web view's processes ${seen ?? "unset"}`, async () => {
      const profile = createProfile();
      const saved = process.env.GDK_GL;
      if (user === undefined) delete process.env.GDK_GL;
      else process.env.GDK_GL = user;
      let environment = null;
      try {
        const ended = await secondStart(profile, [], {
          timeout: 180000,
          onSpawn: (child) => {
            waitFor(() => (environment = webProcessEnvironment(child.pid)) !== null, {
              what: "the web view's process",
              timeout: 120000,
            })
              .catch(() => {})
              .finally(() => child.kill("SIGTERM"));
          },
        });
        assert.ok(environment, `no web view process was started\n${ended.output}`);
        assert.equal(environment.get("GDK_GL"), seen);
        assert.equal(environment.get("HOME"), profile.home);
      } finally {
        if (saved === undefined) delete process.env.GDK_GL;
        else process.env.GDK_GL = saved;
        profile.remove();
      }
    });
  }
});
