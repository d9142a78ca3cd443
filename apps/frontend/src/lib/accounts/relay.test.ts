import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scriptBridge } from "../../test/bridge";
import type { FapiRequest } from "../types";
import { bodyToText, installFapiRelay } from "./relay";

const host = "abc-12.clerk.accounts.dev";
const originalFetch = window.fetch;
let kept: ReturnType<typeof vi.fn>;
let relayed: FapiRequest[];
let reply: { status: number; headers: [string, string][]; body: string } | string;

beforeEach(() => {
  relayed = [];
  reply = { status: 200, headers: [["content-type", "application/json"]], body: '{"ok":true}' };
  kept = vi.fn(async () => new Response("from the page"));
  window.fetch = kept as unknown as typeof window.fetch;
  scriptBridge({
    clerk_fapi: (args) => {
      relayed.push(args.request as FapiRequest);
      return typeof reply === "string" ? Promise.reject(reply) : reply;
    },
  });
  installFapiRelay(host);
});

afterEach(() => {
  window.fetch = originalFetch;
  delete window.__VELLORA_IPC__;
});

describe("FAPI relay routing", () => {
  it.each([
    ["the frontend-API host", `https://${host}/v1/client?_is_native=1`, true],
    ["the host written in upper case", `https://ABC-12.Clerk.Accounts.DEV/v1/client`, true],
    ["a sub-domain of the host", `https://img.${host}/v1/client`, false],
    ["another instance of the provider", "https://other.clerk.accounts.dev/v1/client", false],
    ["the command bridge", "ipc://localhost/read_file", false],
    ["a path of the page itself", "/assets/x.js", false],
  ])("%s", async (_, url, viaRelay) => {
    await window.fetch(url);
    expect(relayed.length).toBe(viaRelay ? 1 : 0);
    expect(kept).toHaveBeenCalledTimes(viaRelay ? 0 : 1);
  });

  it("passes a call to another host on unchanged", async () => {
    const init = { method: "POST", body: "x" };
    await window.fetch("https://example.org/a", init);
    expect(kept).toHaveBeenCalledWith("https://example.org/a", init);
  });

  it("relays the full URL with its query, the method in upper case and the headers as pairs", async () => {
    await window.fetch(new URL(`https://${host}/v1/client/sign_ins?_clerk_js_version=6&_is_native=1`), {
      method: "post",
      headers: { Authorization: "jwt", "X-B": "2", "x-a": "1" },
      body: "identifier=a%40b.c",
    });
    expect(relayed).toEqual([
      {
        method: "POST",
        url: `https://${host}/v1/client/sign_ins?_clerk_js_version=6&_is_native=1`,
        headers: [
          ["authorization", "jwt"],
          ["x-a", "1"],
          ["x-b", "2"],
        ],
        body: "identifier=a%40b.c",
      },
    ]);
  });

  it("leaves the body out of a request without one", async () => {
    await window.fetch(`https://${host}/v1/environment`);
    expect(relayed[0]).toEqual({ method: "GET", url: `https://${host}/v1/environment`, headers: [] });
  });

  it("reads a request object's body unless its method is GET", async () => {
    const get = new Request(`https://${host}/v1/client`, { headers: { "x-from": "request" } });
    const textSpy = vi.spyOn(get, "text");
    await window.fetch(get);
    expect(textSpy).not.toHaveBeenCalled();
    expect(relayed[0]).toMatchObject({ method: "GET", headers: [["x-from", "request"]] });
    expect(relayed[0]).not.toHaveProperty("body");

    await window.fetch(new Request(`https://${host}/v1/client`, { method: "POST", body: "a=1" }));
    expect(relayed[1]).toMatchObject({ method: "POST", body: "a=1" });
  });
});

describe("FAPI relay replies", () => {
  it("answers the reply's status, headers and body", async () => {
    reply = { status: 422, headers: [["authorization", "Bearer t"], ["content-type", "application/json"]], body: '{"errors":[]}' };
    const response = await window.fetch(`https://${host}/v1/client/sign_ins`, { method: "POST" });
    expect(response.status).toBe(422);
    expect(response.headers.get("authorization")).toBe("Bearer t");
    expect(await response.text()).toBe('{"errors":[]}');
  });

  it.each([204, 304])("a %s reply has no body even when the relay sent text", async (status) => {
    reply = { status, headers: [], body: "ignored" };
    const response = await window.fetch(`https://${host}/v1/client`);
    expect(response.status).toBe(status);
    expect(response.body).toBeNull();
  });

  it("a relay failure is a type error with the failure's text, like a failed fetch", async () => {
    reply = "refusing to forward to abc-12.clerk.accounts.dev";
    const failure = await window.fetch(`https://${host}/v1/client`).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(TypeError);
    expect((failure as TypeError).message).toBe("refusing to forward to abc-12.clerk.accounts.dev");
  });
});

describe("bodyToText", () => {
  it.each<[string, () => unknown, Record<string, string>, string | undefined, string | null]>([
    ["no body", () => undefined, {}, undefined, null],
    ["null", () => null, {}, undefined, null],
    ["text unchanged, no type added", () => "a=1&b=2", {}, "a=1&b=2", null],
    ["search parameters get the form type", () => new URLSearchParams({ a: "1 2", b: "é" }), {}, "a=1+2&b=%C3%A9", "application/x-www-form-urlencoded"],
    [
      "search parameters keep the caller's type",
      () => new URLSearchParams({ a: "1" }),
      { "content-type": "text/plain" },
      "a=1",
      "text/plain",
    ],
    [
      "form data drops its file entries",
      () => {
        const form = new FormData();
        form.append("name", "x");
        form.append("file", new Blob(["binary"]), "f.bin");
        form.append("other", "y");
        return form;
      },
      {},
      "name=x&other=y",
      "application/x-www-form-urlencoded",
    ],
    ["a byte buffer is read as text", () => new TextEncoder().encode("bytes é").buffer, {}, "bytes é", null],
    ["a blob is read as text", () => new Response("blob text").blob(), {}, "blob text", null],
    ["a stream is read as text", () => new Response("streamed").body, {}, "streamed", null],
  ])("%s", async (_, body, given, text, type) => {
    const headers = new Headers(given);
    expect(await bodyToText(await body(), headers)).toBe(text);
    expect(headers.get("content-type")).toBe(type);
  });
});
