// The last step of a Google sign-up that the provider could not finish alone: it asks for the
// username, first or last name the instance requires, and then signs the new user in.
import * as Dialog from "@radix-ui/react-dialog";
import type { SignUpResource } from "@clerk/shared/types";
import { useState, type FormEvent } from "react";
import { plainButton, SubmitButton } from "../ui/buttons";
import { ModalDialog } from "../ui/ModalDialog";
import { authErrorText, finishableFields, usernameFromEmail } from "./authText";
import { ErrorLine, LabeledField } from "./fields";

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
    <ModalDialog
      open
      onOpenChange={(open) => {
        if (!open && !busy) onAbandon();
      }}
      className="w-[380px]"
    >
      <Dialog.Title className="text-base font-semibold">Finish creating your account</Dialog.Title>
      <Dialog.Description className="mt-1 text-sm text-muted-foreground">
        {signUp.emailAddress ? `Signed in with Google as ${signUp.emailAddress}. ` : ""}One more detail is needed.
      </Dialog.Description>
      <form onSubmit={(e) => void submit(e)} className="mt-4 space-y-3">
        {asked.map((f, index) => (
          <LabeledField
            key={f.field}
            label={f.label}
            required
            autoFocus={index === 0}
            autoComplete={f.autoComplete}
            value={values[f.field] ?? ""}
            onValue={(value) => setValues((v) => ({ ...v, [f.field]: value }))}
          />
        ))}
        <ErrorLine error={error} />
        <div className="flex justify-end gap-2 pt-1">
          <button type="button" disabled={busy} onClick={onAbandon} className={plainButton}>
            Cancel
          </button>
          <SubmitButton busy={busy} disabled={busy || !complete}>
            Create account
          </SubmitButton>
        </div>
      </form>
    </ModalDialog>
  );
}
