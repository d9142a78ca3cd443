// The strip under the toolbar when a save found the open file changed on disk by another program
// since it was read. Nothing was written; the person chooses which text the file keeps.
import { TriangleExclamationPoint } from "lucide-react";
import { useState } from "react";
import { changedOnDiskText, useAppStore } from "../../store";
import { overwriteOnDisk, reloadFromDisk } from "./diskChangeChoices";

const buttonClass =
  "rounded-md border border-amber-600/40 bg-background/70 px-2.5 py-1 font-medium hover:bg-background disabled:opacity-40";

export function DiskChangeBanner() {
  const path = useAppStore((s) => s.changedOnDisk);
  const [busy, setBusy] = useState(false);
  if (path === null) return null;

  const choose = (choice: () => Promise<void>) => {
    setBusy(true);
    void choice().finally(() => setBusy(false));
  };
  return (
    <div
      role="alert"
      data-testid="disk-change-banner"
      className="flex flex-wrap items-center gap-x-3 gap-y-1.5 border-b border-amber-500/40 bg-amber-500/15 px-3 py-1.5 text-xs text-amber-900 dark:text-amber-200"
    >
      <TriangleExclamationPoint size={14} className="shrink-0 text-amber-600" />
      <span className="selectable min-w-0 flex-1">{changedOnDiskText(path)}</span>
      <button type="button" disabled={busy} onClick={() => choose(overwriteOnDisk)} className={buttonClass}>
        Overwrite it with this text
      </button>
      <button type="button" disabled={busy} onClick={() => choose(reloadFromDisk)} className={buttonClass}>
        Reload it from disk
      </button>
    </div>
  );
}
