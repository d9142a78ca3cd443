// The strip under the toolbar when the cloud copy moved on: a newer version from another device,
// or changes on both sides. The user takes the cloud version or keeps this device's.
import { TriangleExclamationPoint, X } from "lucide-react";
import { useState } from "react";
import { formatSyncAge } from "../../lib/format";
import { useAppStore } from "../../store";
import { keepThisVersion, takeCloudVersion } from "./conflictChoices";

const buttonClass =
  "rounded-md border border-amber-600/40 bg-background/70 px-2.5 py-1 font-medium hover:bg-background disabled:opacity-40";

export function ConflictBanner() {
  const sync = useAppStore((s) => s.sync);
  const [dismissed, setDismissed] = useState<string | null>(null);
  const updatedAt = typeof sync.remote?.updated_at === "number" ? sync.remote.updated_at : undefined;
  // A dismissal holds until the state or the cloud copy changes.
  const key = `${sync.status}|${updatedAt ?? ""}`;
  const conflict = sync.status === "conflict";
  if ((!conflict && !sync.behind) || dismissed === key) return null;

  const age = formatSyncAge(updatedAt);
  const busy = sync.status === "syncing";
  return (
    <div
      role="alert"
      className="flex flex-wrap items-center gap-x-3 gap-y-1.5 border-b border-amber-500/40 bg-amber-500/15 px-3 py-1.5 text-xs text-amber-900 dark:text-amber-200"
    >
      <TriangleExclamationPoint size={14} className="shrink-0 text-amber-600" />
      <span className="min-w-0 flex-1">
        {sync.behind
          ? `A newer version from another device is in the cloud (${age}).`
          : `This project was changed on another device (${age}) and on this one.`}
      </span>
      <button type="button" disabled={busy} onClick={() => void takeCloudVersion()} className={buttonClass}>
        Use the cloud version
      </button>
      {conflict && (
        <button type="button" disabled={busy} onClick={() => void keepThisVersion()} className={buttonClass}>
          Keep this device&apos;s version
        </button>
      )}
      <button
        type="button"
        aria-label="Dismiss"
        onClick={() => setDismissed(key)}
        className="rounded p-1 text-amber-800 hover:bg-amber-500/20 dark:text-amber-200"
      >
        <X size={13} />
      </button>
    </div>
  );
}
