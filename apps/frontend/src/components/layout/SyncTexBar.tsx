import { ArrowLeft, ArrowRight, LoaderCircle } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useAppStore } from "../../store";
import { Tooltip } from "../ui/Tooltip";

export interface SyncTexActions {
  showInPdf: () => Promise<void>;
  showSourceOfView: () => Promise<void>;
}

type Running = "to" | "from" | null;

function StripButton({
  label,
  tooltip,
  disabled,
  running,
  icon,
  onClick,
  keepFocus = false,
}: {
  label: string;
  tooltip: string;
  disabled: boolean;
  running: boolean;
  icon: ReactNode;
  onClick: () => void;
  keepFocus?: boolean;
}) {
  return (
    <Tooltip content={tooltip} side="left">
      <button
        type="button"
        aria-label={label}
        disabled={disabled}
        onMouseDown={keepFocus ? (e) => e.preventDefault() : undefined}
        onClick={onClick}
        className="flex h-8 w-6 items-center justify-center rounded-md border bg-card text-muted-foreground shadow-sm transition-colors hover:border-primary/50 hover:text-primary disabled:pointer-events-none disabled:opacity-40"
      >
        {running ? <LoaderCircle size={13} className="animate-spin" /> : icon}
      </button>
    </Tooltip>
  );
}

/** The strip between the editor and the PDF with the two SyncTeX jumps; the buttons stay
 * disabled until the navigation actions are given. */
export function SyncTexBar({ actions }: { actions?: SyncTexActions }) {
  const pdfPath = useAppStore((s) => s.pdfPath);
  const currentFile = useAppStore((s) => s.currentFile);
  const [running, setRunning] = useState<Running>(null);
  const disabled = !actions || pdfPath === null || currentFile === null || running !== null;

  const run = async (which: Exclude<Running, null>, action: () => Promise<void>) => {
    setRunning(which);
    try {
      await action();
    } finally {
      setRunning(null);
    }
  };

  return (
    <div className="flex w-8 shrink-0 flex-col items-center justify-center gap-1.5 border-l bg-muted/40">
      <StripButton
        label="Show this line in the PDF"
        tooltip="Show this line in the PDF"
        disabled={disabled}
        running={running === "to"}
        icon={<ArrowRight size={14} />}
        keepFocus
        onClick={() => actions && void run("to", actions.showInPdf)}
      />
      <StripButton
        label="Show the code of the PDF line in view"
        tooltip="Show the code of the PDF line in view (or click a line in the PDF)"
        disabled={disabled}
        running={running === "from"}
        icon={<ArrowLeft size={14} />}
        onClick={() => actions && void run("from", actions.showSourceOfView)}
      />
    </div>
  );
}
