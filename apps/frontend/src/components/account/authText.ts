// Texts of the sign-in screens that are computed: a provider error as the user reads it, and the
// username proposed when a Google sign-up asks for one.

interface ProviderErrorShape {
  errors?: Array<{ longMessage?: string; message?: string }>;
  message?: string;
}

/** A provider error's own explanation: its first entry's long message, else that entry's
 * message, else the error's message, else the error as text. */
export function authErrorText(error: unknown): string {
  const shaped = (typeof error === "object" && error !== null ? error : {}) as ProviderErrorShape;
  const first = Array.isArray(shaped.errors) ? shaped.errors[0] : undefined;
  return first?.longMessage || first?.message || shaped.message || String(error);
}

/** The sign-up fields that can be asked for after a Google sign-up, in the order they are asked. */
export const finishableFields = [
  { field: "username", label: "Username", autoComplete: "username", key: "username" },
  { field: "first_name", label: "First name", autoComplete: "given-name", key: "firstName" },
  { field: "last_name", label: "Last name", autoComplete: "family-name", key: "lastName" },
] as const;

export type FinishableField = (typeof finishableFields)[number]["field"];

export const isFinishable = (field: string): field is FinishableField =>
  finishableFields.some((f) => f.field === field);

/** A username from the sign-up's e-mail address: its local part in lower case, every run of
 * other characters than a-z, 0-9, "_" and "-" made one "_", no "_" at either end, at most 32. */
export function usernameFromEmail(signUp: { emailAddress?: string | null }): string {
  const address = signUp.emailAddress ?? "";
  const local = address.split("@")[0].toLowerCase();
  return local
    .replace(/[^a-z0-9_-]+/g, "_")
    .replace(/^_+|_+$/g, "")
    .slice(0, 32);
}
