// The phone's "Keep a copy?" dialog after a save: the project as a ZIP archive or its PDF, saved
// where the user chooses. While a save runs the dialog cannot be closed.
import * as Dialog from "@radix-ui/react-dialog";
import { FileArchive, FileText, LoaderCircle, type LucideIcon } from "lucide-react";
import { useEffect, useState } from "react";
import { baseName } from "../../lib/utils";
import { useAppStore } from "../../store";
import { plainButton } from "../ui/buttons";
import { DialogTitleRow, ModalDialog } from "../ui/ModalDialog";
import { OutcomeLine } from "../ui/OutcomeLine";
import { exportPdfPath, runExport, type ExportChoice, type ExportState } from "./exportChoice";

function ChoiceButton({
  icon: Icon,
  title,
  detail,
  running,
  disabled,
  onClick,
}: {
  icon: LucideIcon;
  title: string;
  detail: string;
  running: boolean;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={onClick}
      className="flex w-full items-center gap-3 rounded-lg border p-3 text-left transition-colors hover:bg-accent disabled:opacity-40"
    >
      {running ? (
        <LoaderCircle size={22} className="shrink-0 animate-spin text-primary" />
      ) : (
        <Icon size={22} className="shrink-0 text-primary" />
      )}
      <span className="min-w-0">
        <span className="block text-sm font-medium">{title}</span>
        <span className="block truncate text-xs text-muted-foreground">{detail}</span>
      </span>
    </button>
  );
}

export function ExportDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const project = useAppStore((s) => s.currentProject);
  const pdfPath = useAppStore((s) => exportPdfPath(s.pdfPath, s.currentFile));
  const [state, setState] = useState<ExportState>({ kind: "idle" });
  const busy = state.kind === "busy";

  useEffect(() => {
    if (open) setState({ kind: "idle" });
  }, [open]);

  async function choose(choice: ExportChoice) {
    if (!project || busy) return;
    const end = await runExport(choice, { projectName: project.name, pdfPath }, () =>
      setState({ kind: "busy", choice }),
    );
    setState(end);
  }

  const requestOpenChange = (next: boolean) => {
    if (!busy) onOpenChange(next);
  };

  return (
    <ModalDialog open={open} onOpenChange={requestOpenChange} className="w-[420px]">
      <DialogTitleRow title="Saved. Keep a copy?" closeDisabled={busy} />
      <Dialog.Description className="mt-1 text-sm text-muted-foreground">
        Your changes are saved in the app. To keep a copy on the phone, pick what to save, then choose where.
      </Dialog.Description>

      <div className="mt-4 flex flex-col gap-2">
        <ChoiceButton
          icon={FileArchive}
          title="Project as ZIP"
          detail="All files: .tex, images, bibliography and PDF"
          running={busy && state.choice === "zip"}
          disabled={busy}
          onClick={() => void choose("zip")}
        />
        <ChoiceButton
          icon={FileText}
          title="PDF only"
          detail={pdfPath === null ? "Compile first to create the PDF" : baseName(pdfPath)}
          running={busy && state.choice === "pdf"}
          disabled={busy}
          onClick={() => void choose("pdf")}
        />
      </div>

      {(state.kind === "done" || state.kind === "error") && (
        <OutcomeLine ok={state.kind === "done"} text={state.text} iconSize={13} className="selectable mt-3" />
      )}

      <div className="mt-4 flex justify-end">
        <button type="button" disabled={busy} onClick={() => requestOpenChange(false)} className={plainButton}>
          {state.kind === "done" ? "Done" : "Not now"}
        </button>
      </div>
    </ModalDialog>
  );
}
