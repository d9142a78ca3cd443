// Google sign-in through the system browser. The provider creates a sign-in whose first factor
// is a Google address; the browser does the Google part and returns to the program through the
// deep link vellora://oauth-callback?rotating_token_nonce=…, which a second start of the program
// delivers. The returned link finishes the sign-in (or, for a Google account without a user yet,
// a sign-up that may still need a username or a name).
import type { SignInResource, SignUpResource } from "@clerk/shared/types";
import { useCallback, useEffect, useRef, useState } from "react";
import type { ClerkClient } from "../../lib/accounts/instance";
import { oauthReturnUrl } from "../../lib/accounts/key";
import { currentDeepLinks, listen, openUrl } from "../../lib/shell";
import { authErrorText, isFinishable } from "./authText";

export interface GoogleSignIn {
  busy: boolean;
  error: string | null;
  /** A sign-up that still needs fields the finish dialog can ask for. */
  incomplete: SignUpResource | null;
  start(): Promise<void>;
  cancel(): void;
  dismissError(): void;
  /** The finish dialog made the account: sign in with its session. */
  finish(sessionId: string): Promise<void>;
  abandon(): void;
}

export const noGoogleUrl = "Clerk did not return a Google sign-in URL. Is Google enabled for this app?";

/** The first link of the list that returns from a browser sign-in, if any. */
export const returnLinkOf = (links: readonly string[]) => links.find((link) => link.startsWith(oauthReturnUrl));

export function useGoogleSignIn(clerk: ClerkClient): GoogleSignIn {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [incomplete, setIncomplete] = useState<SignUpResource | null>(null);
  // The sign-in awaiting its return from the browser; not shown, so not state.
  const pending = useRef<SignInResource | null>(null);

  const start = useCallback(async () => {
    setError(null);
    setBusy(true);
    try {
      const signIn = await clerk.client!.signIn.create({ strategy: "oauth_google", redirectUrl: oauthReturnUrl });
      const url = signIn.firstFactorVerification.externalVerificationRedirectURL;
      if (!url) throw new Error(noGoogleUrl);
      pending.current = signIn;
      await openUrl(url.toString());
    } catch (failure) {
      pending.current = null;
      setBusy(false);
      setError(authErrorText(failure));
    }
  }, [clerk]);

  const cancel = useCallback(() => {
    pending.current = null;
    setBusy(false);
  }, []);

  const finishReturn = useCallback(
    async (links: readonly string[]) => {
      const link = returnLinkOf(links);
      const signIn = pending.current;
      if (link === undefined || signIn === null) return;
      pending.current = null;
      const nonce = new URL(link).searchParams.get("rotating_token_nonce") ?? undefined;
      try {
        const returned = await signIn.reload({ rotatingTokenNonce: nonce });
        if (returned.status === "complete" && returned.createdSessionId) {
          await clerk.setActive({ session: returned.createdSessionId });
        } else if (returned.firstFactorVerification.status === "transferable") {
          // A Google account that has no user yet: the sign-in becomes a sign-up.
          const signUp = await clerk.client!.signUp.create({ transfer: true });
          const missing = signUp.missingFields ?? [];
          if (signUp.status === "complete" && signUp.createdSessionId) {
            await clerk.setActive({ session: signUp.createdSessionId });
          } else if (signUp.status === "missing_requirements" && missing.length > 0 && missing.every(isFinishable)) {
            setIncomplete(signUp);
          } else {
            setError(
              `Google sign-up needs: ${missing.length > 0 ? missing.join(", ") : "more steps"}. Please sign up with email.`,
            );
          }
        } else {
          setError("Google sign-in was not completed.");
        }
      } catch (failure) {
        setError(authErrorText(failure));
      } finally {
        setBusy(false);
      }
    },
    [clerk],
  );

  // The links the program was started with, and those a second start delivers.
  useEffect(() => {
    let unmounted = false;
    let unlisten: (() => Promise<void>) | null = null;
    listen<string[]>("deep-link://new-url", (event) => void finishReturn(event.payload)).then(
      (stop) => {
        if (unmounted) void stop().catch(() => {});
        else unlisten = stop;
      },
      () => {},
    );
    currentDeepLinks().then(
      (links) => {
        if (!unmounted && links) void finishReturn(links);
      },
      () => {},
    );
    return () => {
      unmounted = true;
      if (unlisten) void unlisten().catch(() => {});
    };
  }, [finishReturn]);

  const finish = useCallback(
    async (sessionId: string) => {
      setIncomplete(null);
      try {
        await clerk.setActive({ session: sessionId });
      } catch (failure) {
        setError(authErrorText(failure));
      }
    },
    [clerk],
  );

  return {
    busy,
    error,
    incomplete,
    start,
    cancel,
    dismissError: useCallback(() => setError(null), []),
    finish,
    abandon: useCallback(() => setIncomplete(null), []),
  };
}
