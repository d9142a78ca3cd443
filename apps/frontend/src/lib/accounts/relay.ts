// The provider's client talks to its frontend API with `fetch`. The page may not reach the
// provider itself: `installFapiRelay` replaces the page's `fetch` so that every request to the
// frontend-API host becomes one call of the native relay command, which sends it and hands the
// reply back. Requests to any other host (the command bridge included) pass through unchanged.
import { clerkFapi } from "../commands";
import type { FapiRequest } from "../types";

const formType = "application/x-www-form-urlencoded";

/**
 * A request body as text. URL search parameters and form data (its text entries; files are
 * dropped) become a query string, with the form content type unless the caller set one; a binary
 * body or a stream is read in full. `undefined` when there is no body.
 */
export async function bodyToText(body: unknown, headers: Headers): Promise<string | undefined> {
  if (body === undefined || body === null) return undefined;
  if (typeof body === "string") return body;
  if (body instanceof URLSearchParams || body instanceof FormData) {
    if (!headers.has("content-type")) headers.set("content-type", formType);
    if (body instanceof URLSearchParams) return body.toString();
    const fields = new URLSearchParams();
    for (const [name, value] of body.entries()) if (typeof value === "string") fields.append(name, value);
    return fields.toString();
  }
  if (body instanceof ArrayBuffer || ArrayBuffer.isView(body)) return new TextDecoder().decode(body);
  return await new Response(body as BodyInit).text();
}

/** Replaces the page's `fetch`: requests to `host` (exactly, any letter case) go through the relay. */
export function installFapiRelay(host: string) {
  const kept = window.fetch.bind(window);

  async function relayedFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
    const request = input instanceof Request ? input : null;
    const target = new URL(request ? request.url : String(input), window.location.href);
    if (target.hostname.toLowerCase() !== host) return kept(input, init);

    const headers = new Headers(init?.headers ?? request?.headers);
    const method = (init?.method ?? request?.method ?? "GET").toUpperCase();
    let body: unknown = init?.body;
    if ((body === undefined || body === null) && request && request.method !== "GET") body = await request.text();
    const text = await bodyToText(body, headers);

    const fapiRequest: FapiRequest = { method, url: target.href, headers: [...headers.entries()] };
    if (text !== undefined) fapiRequest.body = text;

    let reply;
    try {
      reply = await clerkFapi(fapiRequest);
    } catch (failure) {
      // What the provider's client expects of a request that could not be made.
      throw new TypeError(String(failure));
    }
    const noBody = reply.status === 204 || reply.status === 304;
    return new Response(noBody ? null : reply.body, { status: reply.status, headers: reply.headers });
  }

  window.fetch = relayedFetch as typeof window.fetch;
}
