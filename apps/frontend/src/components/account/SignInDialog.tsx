// The phone's own sign-in: identifier and password, sign-up with e-mail, username and password,
// and the e-mail code that a first sign-in, a second step or a new account may ask for. (On the
// desktop the provider's prebuilt modal does this.)
import * as Dialog from "@radix-ui/react-dialog";
import type { SignInResource } from "@clerk/shared/types";
import { LogIn } from "lucide-react";
import { useState, type FormEvent } from "react";
import type { ClerkClient } from "../../lib/accounts/instance";
import { openUrl } from "../../lib/shell";
import { mergeClasses } from "../../lib/utils";
import { SubmitButton } from "../ui/buttons";
import { DialogTitleRow, ModalDialog } from "../ui/ModalDialog";
import { authErrorText } from "./authText";
import { ErrorLine, LabeledField } from "./fields";
import { accountButton, textField } from "./styles";

type Mode = "signin" | "signup";
type CodeFlow = "signin-2fa" | "signin-first" | "signup";
type Step = { kind: "form" } | { kind: "code"; flow: CodeFlow; email: string | null };

const formStep: Step = { kind: "form" };

/** Keeps the digits of what was typed, at most 8. */
export const codeDigits = (typed: string) => typed.replace(/\D/g, "").slice(0, 8);

export const canSignIn = (busy: boolean, identifier: string, password: string) =>
  !busy && identifier.trim() !== "" && password !== "";
export const canSignUp = (busy: boolean, email: string, password: string) =>
  !busy && email.trim() !== "" && password.length >= 8;
export const canVerify = (busy: boolean, code: string) => !busy && code.trim().length >= 4;

class StepFailure extends Error {}

/** The e-mail code factor of a sign-in's list, if it offers one. */
function emailCodeFactor(factors: SignInResource["supportedFirstFactors"]) {
  const factor = (factors ?? []).find((f) => f.strategy === "email_code");
  return factor as { emailAddressId: string; safeIdentifier?: string } | undefined;
}

export function SignInDialog({ clerk }: { clerk: ClerkClient }) {
  const [open, setOpen] = useState(false);
  const [mode, setMode] = useState<Mode>("signin");
  const [step, setStep] = useState<Step>(formStep);
  const [identifier, setIdentifier] = useState("");
  const [email, setEmail] = useState("");
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  function reset() {
    setStep(formStep);
    setCode("");
    setError(null);
    setBusy(false);
  }

  function changeOpen(next: boolean) {
    setOpen(next);
    if (!next) reset();
  }

  async function activate(sessionId: string | null | undefined) {
    if (!sessionId) throw new StepFailure("Clerk did not create a session.");
    await clerk.setActive({ session: sessionId });
    setOpen(false);
    reset();
    setPassword("");
  }

  async function run(event: FormEvent, work: () => Promise<void>) {
    event.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (failure) {
      setError(authErrorText(failure));
    } finally {
      setBusy(false);
    }
  }

  async function signIn() {
    const attempt = await clerk.client!.signIn.create({ identifier: identifier.trim(), password });
    switch (attempt.status) {
      case "complete":
        return activate(attempt.createdSessionId);
      case "needs_second_factor":
      case "needs_client_trust": {
        const factor = emailCodeFactor(attempt.supportedSecondFactors as SignInResource["supportedFirstFactors"]);
        if (!factor) throw new StepFailure("This account needs a second step that the app can't do. Sign in on a computer.");
        await attempt.prepareSecondFactor({ strategy: "email_code", emailAddressId: factor.emailAddressId });
        setStep({ kind: "code", flow: "signin-2fa", email: factor.safeIdentifier ?? null });
        return;
      }
      case "needs_first_factor": {
        const factor = emailCodeFactor(attempt.supportedFirstFactors);
        if (!factor) throw new StepFailure("Use your password, or sign in with Google.");
        await attempt.prepareFirstFactor({ strategy: "email_code", emailAddressId: factor.emailAddressId });
        setStep({ kind: "code", flow: "signin-first", email: factor.safeIdentifier ?? null });
        return;
      }
      default:
        throw new StepFailure(`Sign-in could not be completed (${attempt.status}).`);
    }
  }

  async function signUp() {
    const trimmedEmail = email.trim();
    const trimmedUsername = username.trim();
    const attempt = await clerk.client!.signUp.create({
      emailAddress: trimmedEmail,
      ...(trimmedUsername === "" ? {} : { username: trimmedUsername }),
      password,
    });
    if (attempt.status === "complete") return activate(attempt.createdSessionId);
    await attempt.prepareEmailAddressVerification({ strategy: "email_code" });
    setStep({ kind: "code", flow: "signup", email: trimmedEmail });
  }

  async function verify(flow: CodeFlow) {
    const typed = code.trim();
    if (flow === "signup") {
      const answer = await clerk.client!.signUp.attemptEmailAddressVerification({ code: typed });
      if (answer.status !== "complete") {
        const missing = answer.missingFields ?? [];
        throw new StepFailure(`Still missing: ${missing.length > 0 ? missing.join(", ") : answer.status}`);
      }
      return activate(answer.createdSessionId);
    }
    const current = clerk.client!.signIn;
    const answer =
      flow === "signin-2fa"
        ? await current.attemptSecondFactor({ strategy: "email_code", code: typed })
        : await current.attemptFirstFactor({ strategy: "email_code", code: typed });
    if (answer.status !== "complete") throw new StepFailure(`Sign-in could not be completed (${answer.status}).`);
    return activate(answer.createdSessionId);
  }

  async function forgotPassword() {
    setError(null);
    try {
      await openUrl(clerk.buildSignInUrl());
    } catch (failure) {
      setError(authErrorText(failure));
    }
  }

  const title = step.kind === "code" ? "Check your email" : mode === "signin" ? "Sign in" : "Create an account";
  const errorText = <ErrorLine error={error} />;
  // One password for both forms: switching tabs keeps what was typed.
  const passwordField = { type: "password", value: password, onValue: setPassword };
  const submit = (label: string, enabled: boolean) => (
    <SubmitButton busy={busy} disabled={!enabled} className="w-full">
      {label}
    </SubmitButton>
  );

  return (
    <ModalDialog
      open={open}
      onOpenChange={changeOpen}
      trigger={
        <Dialog.Trigger className={accountButton}>
          <LogIn size={14} />
          <span className="hidden sm:inline">Sign in</span>
        </Dialog.Trigger>
      }
      aria-describedby={undefined}
      className="top-[8%] max-h-[84vh] w-[400px] translate-y-0 overflow-auto"
    >
      <DialogTitleRow title={title} />

      {step.kind === "code" ? (
        <form onSubmit={(e) => void run(e, () => verify(step.flow))} className="mt-3 space-y-3">
          <p className="text-sm text-muted-foreground">Enter the code sent to {step.email || "your email"}.</p>
          <input
            aria-label="Code"
            autoFocus
            inputMode="numeric"
            autoComplete="one-time-code"
            value={code}
            onChange={(e) => setCode(codeDigits(e.target.value))}
            className={mergeClasses(textField, "text-center font-mono text-lg tracking-[0.5em]")}
          />
          {errorText}
          {submit("Verify", canVerify(busy, code))}
          <button type="button" onClick={reset} className="w-full text-sm text-muted-foreground hover:underline">
            Back
          </button>
        </form>
      ) : (
        <>
          <div role="tablist" aria-label="Sign in or sign up" className="mt-3 grid grid-cols-2 rounded-md border p-0.5 text-sm">
            {(["signin", "signup"] as const).map((tab) => (
              <button
                key={tab}
                type="button"
                role="tab"
                aria-selected={mode === tab}
                onClick={() => {
                  setMode(tab);
                  setError(null);
                }}
                className={mergeClasses("rounded py-1", mode === tab ? "bg-primary text-primary-foreground" : "hover:bg-accent")}
              >
                {tab === "signin" ? "Sign in" : "Sign up"}
              </button>
            ))}
          </div>
          {mode === "signin" ? (
            <form onSubmit={(e) => void run(e, signIn)} className="mt-3 space-y-3">
              <LabeledField label="Email or username" autoComplete="username" value={identifier} onValue={setIdentifier} />
              <LabeledField label="Password" autoComplete="current-password" {...passwordField} />
              {errorText}
              {submit("Sign in", canSignIn(busy, identifier, password))}
              <button
                type="button"
                onClick={() => void forgotPassword()}
                className="w-full text-sm text-muted-foreground hover:underline"
              >
                Forgot password? (opens the browser)
              </button>
            </form>
          ) : (
            <form onSubmit={(e) => void run(e, signUp)} className="mt-3 space-y-3">
              <LabeledField label="Email" type="email" autoComplete="email" value={email} onValue={setEmail} />
              <LabeledField label="Username" autoComplete="username" value={username} onValue={setUsername} />
              <LabeledField label="Password (8+ characters)" autoComplete="new-password" {...passwordField} />
              {errorText}
              {submit("Create account", canSignUp(busy, email, password))}
            </form>
          )}
        </>
      )}
    </ModalDialog>
  );
}
