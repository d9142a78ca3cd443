// Whether a user is signed in, for components outside the provider's own hooks (which exist only
// in a build with accounts): follows the provider client's changes.
import { useCallback, useSyncExternalStore } from "react";
import { getClerkClient } from "./instance";

export function useSignedIn(): boolean {
  const clerk = getClerkClient();
  const subscribe = useCallback((changed: () => void) => (clerk ? clerk.addListener(changed) : () => {}), [clerk]);
  return useSyncExternalStore(subscribe, () => Boolean(clerk?.session));
}
