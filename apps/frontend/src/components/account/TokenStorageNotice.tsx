// Said once a run, when a sign-in could only be kept in memory because no secret store runs on
// this desktop: closing the program signs the user out.
import { TriangleAlert, X } from "lucide-react";
import { useAppStore } from "../../store";

export const memoryOnlyText = "No secret store: signed in until Vellora closes";
const explanation =
  "No secret store (such as GNOME Keyring) is running on this desktop, so the sign-in is kept in memory and ends when Vellora closes.";

export function TokenStorageNotice() {
  const shown = useAppStore((s) => s.tokenInMemoryNotice);
  const dismiss = useAppStore((s) => s.dismissTokenNotice);
  if (!shown) return null;
  return (
    <span role="status" className="flex max-w-[340px] items-center gap-1 text-xs text-amber-700 dark:text-amber-300">
      <TriangleAlert size={13} className="shrink-0" />
      <span className="truncate" title={explanation}>
        {memoryOnlyText}
      </span>
      <button type="button" aria-label="Dismiss" onClick={dismiss} className="rounded p-0.5 hover:bg-accent">
        <X size={12} />
      </button>
    </span>
  );
}
