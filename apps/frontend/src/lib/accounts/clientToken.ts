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
 * so the last one called is the one kept; a failed write is not reported. */
export function writeClientToken(next: string) {
  if ((token ?? "") === next) return;
  if (loading === null) writtenBeforeLoad = true;
  token = next === "" ? null : next;
  writes = writes
    .then(() => commands.writeClientToken(next))
    .then(
      (answer) => noteStorage(answer.storage),
      () => undefined,
    );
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
  storage = null;
  storageListeners.clear();
}
