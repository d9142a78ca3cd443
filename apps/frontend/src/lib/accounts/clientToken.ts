// The provider's client token: a long-lived credential that names this device's sign-in to the
// provider. The native side keeps it in the desktop's secret store, or, when no secret store is
// running, in memory for this run only. The page holds a copy for the request hooks: read once
// before the first provider request, then written through whenever a reply brings a new one.
import * as commands from "../commands";
import type { TokenStorage } from "../types";

let token: string | null = null;
let loading: Promise<void> | null = null;
let writtenBeforeLoad = false;
let writes: Promise<void> = Promise.resolve();
// How many times the token was forgotten: a reply to a request sent before the last time names a
// client that was signed out, and must not bring its token back.
let forgotten = 0;
let signingOut = 0;
let storage: TokenStorage | null = null;
type StorageListener = (storage: TokenStorage, holdsToken: boolean) => void;
const storageListeners = new Set<StorageListener>();

function noteStorage(next: TokenStorage) {
  storage = next;
  for (const listener of storageListeners) listener(next, token !== null);
}

/** Reads the kept token once; later calls wait for the same read. A failed read leaves none. */
export function loadClientToken(): Promise<void> {
  loading ??= commands.readClientToken().then(
    (stored) => {
      if (!writtenBeforeLoad) token = stored.token || null;
      noteStorage(stored.storage);
    },
    () => {
      // No token: requests then carry an empty authorization, as for a new device.
    },
  );
  return loading;
}

/** The token held now, or null. */
export function readClientToken(): string | null {
  return token;
}

/** Keeps `next` (an empty text forgets the token). Writes reach the native side in call order,
 * so the last one called is the one kept; a failed write is not reported. While a sign-out runs,
 * a new token is held for its requests but not stored. */
export function writeClientToken(next: string) {
  if ((token ?? "") === next) return;
  if (loading === null) writtenBeforeLoad = true;
  if (next === "") forgotten++;
  token = next === "" ? null : next;
  if (signingOut === 0 || next === "") store(next);
}

function store(next: string) {
  writes = writes
    .then(() => commands.writeClientToken(next))
    .then(
      (answer) => noteStorage(answer.storage),
      () => undefined,
    );
}

/** A sign-out starts: the stored token goes at once, so that a window closed before the provider
 * answers keeps no sign-in, while the page still holds it for the sign-out's own requests. The
 * answer ends it and forgets the held token too. */
export function beginSignOut(): () => void {
  signingOut++;
  store("");
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    signingOut--;
    // Nothing was stored meanwhile: forgetting the held copy is enough.
    if (loading === null) writtenBeforeLoad = true;
    if (token !== null) forgotten++;
    token = null;
  };
}

/** Changes each time the token is forgotten (see `forgotten`). */
export function clientTokenEra(): number {
  return forgotten;
}

/** Resolves when every write called so far has been answered. */
export function clientTokenWritesDone(): Promise<void> {
  return writes;
}

/** Where the native side said it keeps the token, or null before it said. */
export function clientTokenStorage(): TokenStorage | null {
  return storage;
}

/** Calls `listener` each time the native side says where it keeps the token, and whether a token
 * is held then. */
export function onClientTokenStorage(listener: StorageListener): () => void {
  storageListeners.add(listener);
  return () => {
    storageListeners.delete(listener);
  };
}

/** Tests only: forgets the copy and every listener. */
export function resetClientTokenForTests() {
  token = null;
  loading = null;
  writtenBeforeLoad = false;
  writes = Promise.resolve();
  forgotten = 0;
  signingOut = 0;
  storage = null;
  storageListeners.clear();
}
