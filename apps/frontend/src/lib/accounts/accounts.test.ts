import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scriptBridge, settle } from "../../test/bridge";
import {
  clientTokenStorage,
  clientTokenWritesDone,
  loadClientToken,
  onClientTokenStorage,
  readClientToken,
  resetClientTokenForTests,
  writeClientToken,
} from "./clientToken";
import { afterFapiResponse, beforeFapiRequest, type FapiRequestDescription } from "./hooks";
import { fapiHostFromKey } from "./key";
import { forgetTokenOnSignOut } from "./signOut";

const keyFor = (text: string, kind = "test") => `pk_${kind}_${btoa(text)}`;

describe("fapiHostFromKey", () => {
  it.each([
    ["a development key", keyFor("abc-12.clerk.accounts.dev$"), "abc-12.clerk.accounts.dev"],
    ["upper case is lowered", keyFor("Clerk.Example.COM$", "live"), "clerk.example.com"],
    ["no trailing $", keyFor("ab.clerk.accounts.dev"), "ab.clerk.accounts.dev"],
    ["only one $ is removed", keyFor("ab.dev$$"), null],
    ["padding left out", "pk_test_YWIuY2xlcmsuYWNjb3VudHMuZGV2JA", "ab.clerk.accounts.dev"],
    ["a character outside a host name", keyFor("ab_c.dev$"), null],
    ["a path", keyFor("ab.dev/x$"), null],
    ["nothing but $", keyFor("$"), null],
    ["not Base64", "pk_test_%%%", null],
    ["no parts after the kind", "pk_test", null],
    ["the empty key", "", null],
  ])("%s", (_, key, host) => {
    expect(fapiHostFromKey(key)).toBe(host);
  });
});

describe("client token", () => {
  beforeEach(resetClientTokenForTests);
  afterEach(() => {
    delete window.__VELLORA_IPC__;
  });

  it("is read from the native side once, however many requests wait for it", async () => {
    const bridge = scriptBridge({ read_client_token: () => ({ token: "client.jwt", storage: "secret-store" }) });
    await Promise.all([loadClientToken(), loadClientToken(), loadClientToken()]);
    expect(readClientToken()).toBe("client.jwt");
    expect(bridge.names()).toEqual(["read_client_token"]);
    expect(clientTokenStorage()).toBe("secret-store");
  });

  it("counts as none when the native read fails", async () => {
    scriptBridge({ read_client_token: () => Promise.reject("no bus") });
    await loadClientToken();
    expect(readClientToken()).toBeNull();
  });

  it("writes only changes, in call order, and an empty text forgets it", async () => {
    const bridge = scriptBridge({
      read_client_token: () => ({ token: "a", storage: "secret-store" }),
      write_client_token: () => ({ storage: "secret-store" }),
    });
    await loadClientToken();
    for (const token of ["a", "b", "b", "", "c"]) writeClientToken(token);
    await clientTokenWritesDone();
    expect(bridge.argsOf("write_client_token")).toEqual([{ token: "b" }, { token: "" }, { token: "c" }]);
    expect(readClientToken()).toBe("c");
  });

  it("tells where the native side keeps it, and whether one is held", async () => {
    scriptBridge({
      read_client_token: () => ({ token: null, storage: "memory" }),
      write_client_token: () => ({ storage: "memory" }),
    });
    const heard: unknown[] = [];
    onClientTokenStorage((storage, holds) => heard.push([storage, holds]));
    await loadClientToken();
    writeClientToken("t");
    await clientTokenWritesDone();
    expect(heard).toEqual([
      ["memory", false],
      ["memory", true],
    ]);
  });
});

describe("request hooks", () => {
  beforeEach(resetClientTokenForTests);
  afterEach(() => {
    delete window.__VELLORA_IPC__;
  });

  async function prepared(stored: string | null, url = "https://abc.clerk.accounts.dev/v1/client?_clerk_js_version=6") {
    scriptBridge({
      read_client_token: () => ({ token: stored, storage: "secret-store" }),
      write_client_token: () => ({ storage: "secret-store" }),
    });
    const request: FapiRequestDescription = { url: new URL(url), headers: new Headers(), credentials: "include" };
    await beforeFapiRequest(request);
    return request;
  }

  it("omits cookies, marks the request native and carries the stored token", async () => {
    const request = await prepared("client.jwt");
    expect(request.credentials).toBe("omit");
    expect(request.url?.searchParams.getAll("_is_native")).toEqual(["1"]);
    expect(request.url?.searchParams.get("_clerk_js_version")).toBe("6");
    expect(new Headers(request.headers).get("authorization")).toBe("client.jwt");
  });

  it("sends an empty authorization without a stored token", async () => {
    const request = await prepared(null);
    expect(new Headers(request.headers).get("authorization")).toBe("");
  });

  it("appends the native marker even when the URL has one", async () => {
    const request = await prepared(null, "https://abc.clerk.accounts.dev/v1/client?_is_native=1");
    expect(request.url?.searchParams.getAll("_is_native")).toEqual(["1", "1"]);
  });

  it("turns a header map given as pairs into headers with the token", async () => {
    scriptBridge({ read_client_token: () => ({ token: "t", storage: "memory" }) });
    const request: FapiRequestDescription = { url: new URL("https://h/v1/x"), headers: [["x-a", "1"]] };
    await beforeFapiRequest(request);
    expect([...new Headers(request.headers).entries()]).toEqual([
      ["authorization", "t"],
      ["x-a", "1"],
    ]);
  });

  it.each([
    ["Bearer followed by a token stores the token alone", "Bearer new.jwt", "new.jwt"],
    ["a header without the prefix is stored whole", "new.jwt", "new.jwt"],
    ["bearer in lower case is not the prefix", "bearer new.jwt", "bearer new.jwt"],
    ["no header leaves the stored token", null, "old.jwt"],
    ["an empty header leaves the stored token", "", "old.jwt"],
  ])("a reply whose authorization is: %s", async (_, header, kept) => {
    await prepared("old.jwt");
    const headers = new Headers();
    if (header !== null) headers.set("authorization", header);
    afterFapiResponse({}, { headers });
    await clientTokenWritesDone();
    expect(readClientToken()).toBe(kept);
  });

  it("the last reply to arrive decides the stored token", async () => {
    await prepared("t0");
    afterFapiResponse({}, { headers: new Headers({ authorization: "Bearer t1" }) });
    afterFapiResponse({}, { headers: new Headers({ authorization: "Bearer t2" }) });
    await clientTokenWritesDone();
    expect(readClientToken()).toBe("t2");
  });
});

describe("sign-out", () => {
  beforeEach(resetClientTokenForTests);
  afterEach(() => {
    delete window.__VELLORA_IPC__;
  });

  it.each([
    ["succeeds", () => Promise.resolve()],
    ["fails", () => Promise.reject(new Error("network error: timed out"))],
  ])("forgets the client token when the provider's sign-out %s", async (_, answer) => {
    const bridge = scriptBridge({
      read_client_token: () => ({ token: "client.jwt", storage: "secret-store" }),
      write_client_token: () => ({ storage: "secret-store" }),
    });
    await loadClientToken();
    const clerk = { signOut: vi.fn(answer) };
    forgetTokenOnSignOut(clerk);
    await clerk.signOut().catch(() => {});
    await settle();
    expect(readClientToken()).toBeNull();
    expect(bridge.argsOf("write_client_token")).toEqual([{ token: "" }]);
  });

  // The provider's client retries a request whose connection failed for half a minute, with the
  // headers it was first given: a reply that comes after the sign-out still names the old client.
  it.each([
    ["sent before the sign-out, answered after it", true, null],
    ["sent after the sign-out", false, "new.client.jwt"],
  ])("a reply to a request %s", async (_, sentBefore, kept) => {
    const bridge = scriptBridge({
      read_client_token: () => ({ token: "client.jwt", storage: "secret-store" }),
      write_client_token: () => ({ storage: "secret-store" }),
    });
    const request: FapiRequestDescription = { url: new URL("https://h/v1/client"), headers: new Headers() };
    if (sentBefore) await beforeFapiRequest(request);
    const clerk = { signOut: vi.fn(() => Promise.resolve()) };
    forgetTokenOnSignOut(clerk);
    await clerk.signOut();
    if (!sentBefore) await beforeFapiRequest(request);
    afterFapiResponse(request, { headers: new Headers({ authorization: `Bearer ${sentBefore ? "client.jwt" : "new.client.jwt"}` }) });
    await clientTokenWritesDone();
    expect(readClientToken()).toBe(kept);
    expect(bridge.argsOf("write_client_token").at(-1)).toEqual({ token: kept ?? "" });
  });

  it("takes the token out of the store at once, and keeps a reply's new one out while the provider answers", async () => {
    const bridge = scriptBridge({
      read_client_token: () => ({ token: "client.jwt", storage: "secret-store" }),
      write_client_token: () => ({ storage: "secret-store" }),
    });
    await loadClientToken();
    let answer = () => {};
    const clerk = { signOut: vi.fn(() => new Promise<void>((resolve) => (answer = resolve))) };
    forgetTokenOnSignOut(clerk);
    const signingOut = clerk.signOut();
    await settle();
    expect(bridge.argsOf("write_client_token")).toEqual([{ token: "" }]);
    // The sign-out's own requests still name the client.
    const request: FapiRequestDescription = { url: new URL("https://h/v1/client/sessions"), headers: new Headers() };
    await beforeFapiRequest(request);
    expect(new Headers(request.headers).get("authorization")).toBe("client.jwt");
    afterFapiResponse(request, { headers: new Headers({ authorization: "Bearer rotated.jwt" }) });
    await settle();
    expect(bridge.argsOf("write_client_token")).toEqual([{ token: "" }]);
    answer();
    await signingOut;
    expect(readClientToken()).toBeNull();
    expect(bridge.argsOf("write_client_token")).toEqual([{ token: "" }]);
  });

  it("passes the provider's failure on", async () => {
    scriptBridge({ write_client_token: () => ({ storage: "memory" }) });
    const clerk = { signOut: () => Promise.reject(new Error("boom")) };
    forgetTokenOnSignOut(clerk);
    await expect(clerk.signOut()).rejects.toThrow("boom");
  });
});
