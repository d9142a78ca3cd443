// The form parts of the account dialogs: a labelled text box and the line that says what failed.
import type { InputHTMLAttributes } from "react";
import { mergeClasses } from "../../lib/utils";
import { errorLine, fieldLabel, textField } from "./styles";

/** A text box under its label that hands each edit's text to `onValue`; the other props go to
 * the box. Nothing typed here is prose, so the phone's keyboard does not capitalise it. */
export function LabeledField({
  label,
  onValue,
  className,
  ...input
}: { label: string; onValue: (value: string) => void } & Omit<
  InputHTMLAttributes<HTMLInputElement>,
  "children" | "onChange"
>) {
  return (
    <label className={fieldLabel}>
      {label}
      <input
        autoCapitalize="off"
        {...input}
        onChange={(e) => onValue(e.target.value)}
        className={mergeClasses(textField, className)}
      />
    </label>
  );
}

/** The failure of the last step, read out as an alert; nothing while there is none. */
export function ErrorLine({ error }: { error: string | null }) {
  if (!error) return null;
  return (
    <p role="alert" className={errorLine}>
      {error}
    </p>
  );
}
