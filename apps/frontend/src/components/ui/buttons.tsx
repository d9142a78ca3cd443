// The buttons at the foot of a dialog: the plain one that cancels and the primary one that goes
// ahead, which turns a spinner while its work runs.
import { LoaderCircle } from "lucide-react";
import type { ReactNode } from "react";
import { mergeClasses } from "../../lib/utils";

export const plainButton = "rounded-md border px-4 py-1.5 text-sm hover:bg-accent disabled:opacity-40";

export const primaryButton =
  "inline-flex items-center justify-center gap-1.5 rounded-md bg-primary px-4 py-1.5 text-sm font-medium text-primary-foreground disabled:opacity-40";

/** The form's submit button, with a spinner while `busy`. */
export function SubmitButton({
  busy,
  disabled,
  className,
  children,
}: {
  busy: boolean;
  disabled: boolean;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button type="submit" disabled={disabled} className={mergeClasses(primaryButton, className)}>
      {busy && <LoaderCircle size={14} className="animate-spin" />}
      {children}
    </button>
  );
}
