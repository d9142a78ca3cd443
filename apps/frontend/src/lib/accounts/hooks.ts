// The two functions the provider's client runs around each frontend-API request. They make the
// requests those of a native client: no cookies, the `_is_native` marker, and the client token
// carried in the `authorization` header both ways.
import { clientTokenEra, loadClientToken, readClientToken, writeClientToken } from "./clientToken";

/** The provider's description of a request about to be sent; the hook changes it in place. */
export interface FapiRequestDescription {
  url?: URL;
  headers?: HeadersInit;
  credentials?: RequestCredentials;
}

// The token's era each request was sent in. The provider's client hands the same description to
// both hooks, and retries a failed request for up to half a minute with the headers it first got.
const sentInEra = new WeakMap<object, number>();

export async function beforeFapiRequest(request: FapiRequestDescription) {
  await loadClientToken();
  sentInEra.set(request, clientTokenEra());
  request.credentials = "omit";
  request.url?.searchParams.append("_is_native", "1");
  const headers = request.headers instanceof Headers ? request.headers : new Headers(request.headers);
  headers.set("authorization", readClientToken() ?? "");
  request.headers = headers;
}

/** Keeps the token a reply hands back; a reply without one leaves the kept token as it is, and so
 * does a reply to a request sent before the token was forgotten (a sign-out meanwhile). */
export function afterFapiResponse(request: unknown, response?: { headers: Headers }) {
  const header = response?.headers.get("authorization");
  if (!header) return;
  const era = typeof request === "object" && request !== null ? sentInEra.get(request) : undefined;
  if (era !== undefined && era !== clientTokenEra()) return;
  writeClientToken(header.startsWith("Bearer ") ? header.slice("Bearer ".length) : header);
}
