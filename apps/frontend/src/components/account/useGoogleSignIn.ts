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

type ReturnOutcome =
  | { kind: "signed-in" }
  | { kind: "finish"; signUp: SignUpResource }
  | { kind: "failed"; text: string };

/** Settles a sign-in back from the browser: signs the user in, or turns a Google account that
 * has no user yet into a sign-up, which may still need fields the finish dialog asks for. */
async function settleReturn(clerk: ClerkClient, signIn: SignInResource, nonce: string | undefined): Promise<ReturnOutcome> {
  const returned = await signIn.reload({ rotatingTokenNonce: nonce });
  if (returned.status === "complete" && returned.createdSessionId) {
    await clerk.setActive({ session: returned.createdSessionId });
    return { kind: "signed-in" };
  }
  if (returned.firstFactorVerification.status !== "transferable") {
    return { kind: "failed", text: "Google sign-in was not completed." };
  }
  const signUp = await clerk.client!.signUp.create({ transfer: true });
  const missing = signUp.missingFields ?? [];
  if (signUp.status === "complete" && signUp.createdSessionId) {
    await clerk.setActive({ session: signUp.createdSessionId });
    return { kind: "signed-in" };
  }
  if (signUp.status === "missing_requirements" && missing.length > 0 && missing.every(isFinishable)) {
    return { kind: "finish", signUp };
  }
  const needs = missing.length > 0 ? missing.join(", ") : "more steps";
  return { kind: "failed", text: `Google sign-up needs: ${needs}. Please sign up with email.` };
}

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
        const outcome = await settleReturn(clerk, signIn, nonce);
        if (outcome.kind === "finish") setIncomplete(outcome.signUp);
        else if (outcome.kind === "failed") setError(outcome.text);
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
