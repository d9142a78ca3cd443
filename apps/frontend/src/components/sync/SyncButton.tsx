// The toolbar's sync control: what the open project's last exchange with the server found, and
// a click to upload now (the first upload links the project to a server copy).
import { CloudOff, CloudUpload, Cloud, LoaderCircle, RefreshCw, TriangleExclamationPoint } from "lucide-react";
import type { ReactNode } from "react";
import { formatSyncAge } from "../../lib/format";
import { useAppStore, type SyncState } from "../../store";
import { Tooltip } from "../ui/Tooltip";

const buttonClass =
  "inline-flex items-center gap-1.5 rounded-md p-1.5 text-foreground/80 transition-colors hover:bg-accent hover:text-foreground disabled:pointer-events-none disabled:opacity-40";

/** A failed exchange, linked or not: why it failed, in the server's words where it gave them. */
function failedLook(sync: SyncState): { icon: ReactNode; tooltip: string } {
  return { icon: <CloudOff size={15} className="text-destructive" />, tooltip: `Sync failed: ${sync.message ?? ""}` };
}

/** Icon and tooltip of an unlinked project's button: an upload links it; a failed one says why,
 * as for a linked project, and a click tries again. */
export function unlinkedLook(sync: SyncState): { icon: ReactNode; tooltip: string } {
  const failed = sync.status === "error" ? failedLook(sync) : undefined;
  const icon =
    sync.status === "syncing" ? <LoaderCircle size={15} className="animate-spin" /> : (failed?.icon ?? <CloudUpload size={15} />);
  return {
    icon: (
      <>
        {icon}
        <span className="hidden text-xs md:inline">Sync</span>
      </>
    ),
    tooltip: failed?.tooltip ?? "Upload this project so your other devices can open it",
  };
}

/** Icon and tooltip of a linked project's button, by its sync status. */
export function linkedLook(sync: SyncState, now: number = Date.now()): { icon: ReactNode; tooltip: string } {
  switch (sync.status) {
    case "syncing":
      return { icon: <LoaderCircle size={15} className="animate-spin" />, tooltip: "Syncing…" };
    case "conflict":
      return {
        icon: <TriangleExclamationPoint size={15} className="text-amber-500" />,
        tooltip: "Changed on another device: see the banner",
      };
    case "error":
      return failedLook(sync);
    case "synced": {
      const stamp = sync.remote?.updated_at;
      const age = formatSyncAge(typeof stamp === "number" ? stamp : undefined, now);
      const note = sync.message ? ` · ${sync.message}` : "";
      return { icon: <Cloud size={15} className="text-green-600" />, tooltip: `Synced ${age}${note}. Click to sync now.` };
    }
    default:
      return { icon: <RefreshCw size={15} />, tooltip: sync.message ?? "Click to sync now" };
  }
}

export function SyncButton() {
  const serverUrl = useAppStore((s) => s.cloudSettings.serverUrl);
  const sync = useAppStore((s) => s.sync);
  const syncNow = useAppStore((s) => s.syncNow);
  const syncing = sync.status === "syncing";

  // A blank address is no address: nothing is sent anywhere.
  if (typeof serverUrl !== "string" || serverUrl.trim() === "") {
    return (
      <Tooltip content="Set a server address in Settings to sync between devices" side="bottom">
        <span className="p-1.5 text-muted-foreground" data-testid="sync-unset">
          <CloudOff size={15} />
        </span>
      </Tooltip>
    );
  }

  // Unlinked: the first upload links the project; linked: the icon says how the last exchange went.
  const { icon, tooltip } = sync.linked ? linkedLook(sync) : unlinkedLook(sync);
  return (
    <Tooltip content={tooltip} side="bottom">
      <button
        type="button"
        aria-label={sync.linked ? "Sync now" : "Sync"}
        data-testid="sync-button"
        data-status={sync.status}
        disabled={syncing}
        onClick={() => void (sync.linked ? syncNow() : syncNow({ link: true }))}
        className={buttonClass}
      >
        {icon}
      </button>
    </Tooltip>
  );
}
