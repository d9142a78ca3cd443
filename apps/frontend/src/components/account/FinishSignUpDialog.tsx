// The last step of a Google sign-up that the provider could not finish alone: it asks for the
// username, first or last name the instance requires, and then signs the new user in.
import * as Dialog from "@radix-ui/react-dialog";
import type { SignUpResource } from "@clerk/shared/types";
import { LoaderCircle } from "lucide-react";
import { useState, type FormEvent } from "react";
import { authErrorText, finishableFields, usernameFromEmail } from "./authText";
import { errorLine, fieldLabel, plainButton, primaryButton, textField } from "./styles";

export function FinishSignUpDialog({
  signUp,
  onDone,
  onAbandon,
}: {
  signUp: SignUpResource;
  onDone: (sessionId: string) => void;
  onAbandon: () => void;
}) {
  const asked = (signUp.missingFields ?? []).flatMap((name) => finishableFields.filter((f) => f.field === name));
  const [values, setValues] = useState<Record<string, string>>(() =>
    Object.fromEntries(asked.map((f) => [f.field, f.field === "username" ? usernameFromEmail(signUp) : ""])),
  );
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const complete = asked.every((f) => (values[f.field] ?? "").trim() !== "");

  async function submit(event: FormEvent) {
    event.preventDefault();
    setBusy(true);
    setError(null);
    try {
      const update = Object.fromEntries(asked.map((f) => [f.key, (values[f.field] ?? "").trim()]));
      const answer = await signUp.update(update);
      if (answer.status === "complete" && answer.createdSessionId) onDone(answer.createdSessionId);
      else setError(`Still missing: ${(answer.missingFields ?? []).join(", ") || "unknown"}`);
    } catch (failure) {
      setError(authErrorText(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog.Root
      open
      onOpenChange={(open) => {
        if (!open && !busy) onAbandon();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content className="fixed top-1/2 left-1/2 z-50 w-[380px] max-w-[94vw] -translate-x-1/2 -translate-y-1/2 rounded-lg border bg-card p-5 shadow-xl">
          <Dialog.Title className="text-base font-semibold">Finish creating your account</Dialog.Title>
          <Dialog.Description className="mt-1 text-sm text-muted-foreground">
            {signUp.emailAddress ? `Signed in with Google as ${signUp.emailAddress}. ` : ""}One more detail is needed.
          </Dialog.Description>
          <form onSubmit={(e) => void submit(e)} className="mt-4 space-y-3">
            {asked.map((f, index) => (
              <label key={f.field} className={fieldLabel}>
                {f.label}
                <input
                  required
                  autoFocus={index === 0}
                  autoComplete={f.autoComplete}
                  autoCapitalize="off"
                  value={values[f.field] ?? ""}
                  onChange={(e) => setValues((v) => ({ ...v, [f.field]: e.target.value }))}
                  className={textField}
                />
              </label>
            ))}
            {error && (
              <p role="alert" className={errorLine}>
                {error}
              </p>
            )}
            <div className="flex justify-end gap-2 pt-1">
              <button type="button" disabled={busy} onClick={onAbandon} className={plainButton}>
                Cancel
              </button>
              <button type="submit" disabled={busy || !complete} className={primaryButton}>
                {busy && <LoaderCircle size={14} className="animate-spin" />}
                Create account
              </button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
