// Signing out forgets the client token, whatever becomes of the provider's sign-out request: a
// token left behind would still name the signed-in device. The stored copy goes as the sign-out
// starts (the provider may take long to answer, or never, and the window may close meanwhile).
import { beginSignOut, clientTokenWritesDone } from "./clientToken";

interface SignsOut {
  signOut: (...args: never[]) => Promise<unknown>;
}

export function forgetTokenOnSignOut<T extends SignsOut>(clerk: T) {
  const signOut = clerk.signOut.bind(clerk) as T["signOut"];
  clerk.signOut = (async (...args: Parameters<T["signOut"]>) => {
    const end = beginSignOut();
    try {
      return await signOut(...args);
    } finally {
      end();
      await clientTokenWritesDone();
    }
  }) as T["signOut"];
}
