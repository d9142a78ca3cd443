// The program's own dialog that asks for a new file's name; the Explorer's "New file" buttons
// open it for the project's root or for a folder.
import { useEffect, useRef, useState } from "react";
import { create } from "zustand";
import { useAppStore } from "../../store";
import { plainButton, primaryButton } from "../ui/buttons";
import { DialogTitleRow, ModalDialog } from "../ui/ModalDialog";

export const newFilePrompt = "New file name (e.g. chapter1.tex or chapters/intro.tex):";
export const proposedFileName = "untitled.tex";

/** The folder the dialog is asking for (undefined: the project's root), or null while closed. */
const useNewFileRequest = create<{ folder: string | undefined | null }>(() => ({ folder: null }));

/** Asks for a new file's name in `folder` (the project's root when not given). */
export function promptNewFile(folder?: string): void {
  useNewFileRequest.setState({ folder });
}

export function NewFileDialog() {
  const folder = useNewFileRequest((s) => s.folder);
  const open = folder !== null;
  const [name, setName] = useState(proposedFileName);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (open) setName(proposedFileName);
  }, [open]);
  // A question left open when the Explorer goes (another project, the Home screen) is dropped.
  useEffect(() => () => useNewFileRequest.setState({ folder: null }), []);

  const close = () => useNewFileRequest.setState({ folder: null });
  const submit = () => {
    if (name.trim() === "" || folder === null) return;
    close();
    void useAppStore.getState().createNewFile(name, folder);
  };

  return (
    <ModalDialog
      open={open}
      onOpenChange={(next) => !next && close()}
      className="w-[420px]"
      aria-describedby={undefined}
      onOpenAutoFocus={(event) => {
        event.preventDefault();
        field.current?.focus();
        field.current?.select();
      }}
    >
      <DialogTitleRow title="New file" />
      <form
        className="mt-3 flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <label className="flex flex-col gap-1.5 text-sm">
          {newFilePrompt}
          <input
            ref={field}
            dir="auto"
            spellCheck={false}
            value={name}
            onChange={(event) => setName(event.target.value)}
            className="selectable rounded-md border bg-background px-2.5 py-1.5 font-mono text-sm outline-none focus:border-primary"
          />
        </label>
        <div className="flex justify-end gap-2">
          <button type="button" onClick={close} className={plainButton}>
            Cancel
          </button>
          <button type="submit" disabled={name.trim() === ""} className={primaryButton}>
            Create
          </button>
        </div>
      </form>
    </ModalDialog>
  );
}
