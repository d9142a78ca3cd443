// Signing out forgets the client token, whatever becomes of the provider's sign-out request: a
// token left behind would still name the signed-in device.
import { clientTokenWritesDone, writeClientToken } from "./clientToken";

interface SignsOut {
  signOut: (...args: never[]) => Promise<unknown>;
}

export function forgetTokenOnSignOut<T extends SignsOut>(clerk: T) {
  const signOut = clerk.signOut.bind(clerk) as T["signOut"];
  clerk.signOut = (async (...args: Parameters<T["signOut"]>) => {
    try {
      return await signOut(...args);
    } finally {
      writeClientToken("");
      await clientTokenWritesDone();
    }
  }) as T["signOut"];
}
