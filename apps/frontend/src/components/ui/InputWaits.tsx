// A Suspense fallback for the parts of the window that load on first use (the project view, the
// dialogs): while the part the person asked for is still on its way, input given after the click
// or key that asked for it waits for it, rather than going to what is about to be covered.
import { useLayoutEffect } from "react";
import { startAction } from "../../lib/inputOrder";

export function InputWaits() {
  useLayoutEffect(() => startAction(), []);
  return null;
}
