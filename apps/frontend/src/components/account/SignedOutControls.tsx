// The account area while signed out: Google sign-in through the browser, the sign-in button
// (the provider's modal on the desktop, the own dialog on phones), the dialog that finishes a
// Google sign-up, and the line that tells what went wrong.
import { SignInButton } from "@clerk/react";
import { LoaderCircle, LogIn, X } from "lucide-react";
import type { ClerkClient } from "../../lib/accounts/instance";
import { isPhone } from "../../lib/platform";
import { Tooltip } from "../ui/Tooltip";
import { FinishSignUpDialog } from "./FinishSignUpDialog";
import { GoogleLogo } from "./GoogleLogo";
import { SignInDialog } from "./SignInDialog";
import { accountButton } from "./styles";
import { useGoogleSignIn } from "./useGoogleSignIn";

export function SignedOutControls({ clerk, phone = isPhone }: { clerk: ClerkClient; phone?: boolean }) {
  const google = useGoogleSignIn(clerk);

  return (
    <>
      {google.busy ? (
        <Tooltip content="Finish signing in in your browser" side="bottom">
          <button type="button" aria-label="Cancel Google sign-in" onClick={google.cancel} className={accountButton}>
            <LoaderCircle size={14} className="animate-spin" />
            <span className="hidden sm:inline">Waiting for browser…</span>
            <X size={12} />
          </button>
        </Tooltip>
      ) : (
        <Tooltip content="Continue with Google (opens your browser)" side="bottom">
          <button type="button" onClick={() => void google.start()} className={accountButton}>
            <GoogleLogo />
            <span className="hidden sm:inline">Google</span>
          </button>
        </Tooltip>
      )}

      {phone ? (
        <SignInDialog clerk={clerk} />
      ) : (
        <SignInButton mode="modal">
          <button type="button" className={accountButton}>
            <LogIn size={14} />
            <span className="hidden sm:inline">Sign in</span>
          </button>
        </SignInButton>
      )}

      {google.incomplete && (
        <FinishSignUpDialog
          signUp={google.incomplete}
          onDone={(sessionId) => void google.finish(sessionId)}
          onAbandon={google.abandon}
        />
      )}

      {google.error && (
        <span className="flex items-center gap-1">
          <span role="alert" title={google.error} className="max-w-[260px] truncate text-xs text-destructive">
            {google.error}
          </span>
          <button type="button" aria-label="Dismiss" onClick={google.dismissError} className="rounded p-0.5 hover:bg-accent">
            <X size={12} />
          </button>
        </span>
      )}
    </>
  );
}
