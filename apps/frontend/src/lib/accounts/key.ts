// The identity provider's publishable key of this build and what follows from it. The native
// side puts the key it was built with into the page before any script runs, so the relay and the
// interface share one value; a build without a key has no accounts at all (no provider, no
// account or cloud controls).

declare global {
  interface Window {
    __VELLORA_PUBLISHABLE_KEY__?: string;
  }
}

function keyOfThisBuild(): string {
  if (typeof window === "undefined") return "";
  const key = window.__VELLORA_PUBLISHABLE_KEY__;
  return typeof key === "string" ? key : "";
}

export const publishableKey = keyOfThisBuild();

/** Every account and cloud control renders only when this is true. */
export const accountsConfigured = publishableKey !== "";

/** Where a sign-in in the system browser returns; the provider appends `rotating_token_nonce`. */
export const oauthReturnUrl = "vellora://oauth-callback";

/**
 * The frontend-API host a key names: the key's parts after the vendor prefix and the instance kind
 * are standard Base64 of the host followed by "$". Answers the host in lower case, or null when
 * the key does not decode to a plain host name.
 */
export function fapiHostFromKey(key: string): string | null {
  const encoded = key.split("_").slice(2).join("_");
  let decoded: string;
  try {
    decoded = atob(encoded);
  } catch {
    return null;
  }
  const host = decoded.endsWith("$") ? decoded.slice(0, -1) : decoded;
  return /^[A-Za-z0-9.-]+$/.test(host) ? host.toLowerCase() : null;
}
