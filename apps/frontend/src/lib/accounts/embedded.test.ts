// The built interface (dist/, what the executable embeds) carries the provider's SDK itself and
// never a way to fetch code from the provider: the SDK's script loaders are compiled out, and a
// build without a key never loads the SDK's chunk at all.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const dist = join(import.meta.dirname, "../../../dist");

function builtFiles(): Map<string, string> {
  if (!existsSync(join(dist, "index.html"))) throw new Error(`build the interface first (${dist} is missing)`);
  const files = new Map<string, string>();
  for (const name of readdirSync(join(dist, "assets"))) {
    if (/\.(m?js|css|html)$/.test(name)) files.set(`assets/${name}`, readFileSync(join(dist, "assets", name), "utf8"));
  }
  files.set("index.html", readFileSync(join(dist, "index.html"), "utf8"));
  return files;
}

// Where the SDK's default builds fetch code from: its own scripts from the provider's CDN path,
// and the captcha and payment scripts it would add to the page.
const remoteScripts = [
  /npm\/@clerk\//,
  /clerk(\.legacy)?\.browser\.js/,
  /\bui\.browser\.js/,
  /challenges\.cloudflare\.com/,
  /js\.stripe\.com/,
];

describe("the embedded interface files", () => {
  const files = builtFiles();

  it("reference no provider script address", () => {
    const found = [...files].flatMap(([name, text]) =>
      remoteScripts.filter((pattern) => pattern.test(text)).map((pattern) => `${name}: ${pattern}`),
    );
    expect(found).toEqual([]);
  });

  it("hold the provider's SDK with the request hooks the relay relies on", () => {
    const sdk = [...files.values()].filter((text) => text.includes("__internal_onBeforeRequest"));
    expect(sdk.length).toBeGreaterThan(0);
    expect(sdk.some((text) => text.includes("__internal_onAfterResponse"))).toBe(true);
  });

  it("start without the SDK: the page's entry and its preloads do not contain it", () => {
    const html = files.get("index.html")!;
    const startFiles = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.js)"/g)].map((m) => m[1]);
    expect(startFiles.length).toBeGreaterThan(0);
    for (const name of startFiles) expect(files.get(name), name).not.toContain("__internal_onBeforeRequest");
  });
});
