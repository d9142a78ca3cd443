// The program's own dialog that asks for a new file's name; the Explorer's "New file" buttons
// open it for the project's root or for a folder. The name is read inside that folder, so the
// examples a folder's dialog gives are paths inside it, and the dialog shows where the file will
// go, as the project names it, before it is made, or why the name makes no file (newFilePlace).
// A name the program refuses only when it tries it (one that exists, one through a link that
// leads out of the project) is refused in the dialog too: it stays with the name, says why, and
// takes another.
import { useEffect, useRef, useState } from "react";
import { create } from "zustand";
import { newFilePlace, pathInside, useAppStore } from "../../store";
import { plainButton, primaryButton } from "../ui/buttons";
import { DialogTitleRow, ModalDialog } from "../ui/ModalDialog";
import { revealInTree } from "./treeReveal";

export const newFilePrompt = "New file name (e.g. chapter1.tex or chapters/intro.tex):";
export const proposedFileName = "untitled.tex";

/** What the dialog asks: at the root, `newFilePrompt`; in a folder (named as the project names
 * it), examples inside that folder. */
export function newFilePromptIn(folder: string | null): string {
  return folder === null ? newFilePrompt : `New file name in ${folder} (e.g. intro.tex or sections/intro.tex):`;
}

/** Whether the dialog is asking, and for which folder (undefined: the project's root); the folder
 * stays while the dialog closes, so that what it says does not change as it fades. */
const useNewFileRequest = create<{ open: boolean; folder: string | undefined }>(() => ({ open: false, folder: undefined }));

/** Asks for a new file's name in `folder` (the project's root when not given). */
export function promptNewFile(folder?: string): void {
  useNewFileRequest.setState({ open: true, folder });
}

export function NewFileDialog() {
  const { open, folder } = useNewFileRequest();
  const projectPath = useAppStore((s) => s.currentProject?.path ?? null);
  const [name, setName] = useState(proposedFileName);
  // The name the program last refused, and why: said while the field holds that name (a name
  // typed while it was being tried is read afresh).
  const [refused, setRefused] = useState<{ name: string; why: string } | null>(null);
  const [creating, setCreating] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  // The folder as the project names it (null: the root); one outside the project keeps its path.
  const inProject = folder !== undefined && projectPath !== null ? pathInside(folder, projectPath) : null;
  const folderName = folder === undefined ? null : (inProject ?? folder);
  const prompt = newFilePromptIn(folderName);
  const read = projectPath === null ? null : newFilePlace(projectPath, folder, name);
  const place = refused !== null && refused.name === name ? { refusal: refused.why } : read;

  useEffect(() => {
    if (open) {
      setName(proposedFileName);
      setRefused(null);
    }
  }, [open]);
  // A question left open when the Explorer goes (another project, the Home screen) is dropped.
  useEffect(() => () => useNewFileRequest.setState({ open: false }), []);

  const close = () => useNewFileRequest.setState({ open: false });
  const submit = async () => {
    if (!open || creating || place === null || "refusal" in place) return;
    setCreating(true);
    let heard = false;
    const created = await useAppStore.getState().createNewFile(name, folder, {
      refused: (why) => {
        heard = true;
        // Closed while the name was tried: the error bar says why instead.
        if (!useNewFileRequest.getState().open) return false;
        setRefused({ name, why });
        field.current?.focus();
        return true;
      },
      made: () => {
        heard = true;
        close();
      },
    });
    setCreating(false);
    // Neither made nor refused: the project went meanwhile, and the question with it.
    if (!heard) close();
    if (created !== null) revealInTree(created);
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
          void submit();
        }}
      >
        <label className="flex flex-col gap-1.5 text-sm">
          {prompt}
          <input
            ref={field}
            dir="auto"
            spellCheck={false}
            value={name}
            onChange={(event) => setName(event.target.value)}
            className="selectable rounded-md border bg-background px-2.5 py-1.5 font-mono text-sm outline-none focus:border-primary"
          />
        </label>
        {place !== null && "file" in place && (
          <p className="text-xs text-muted-foreground" data-testid="new-file-target">
            Will be created as{" "}
            <span dir="ltr" className="selectable font-mono text-foreground">
              {place.file}
            </span>
          </p>
        )}
        {place !== null && "refusal" in place && (
          <p data-testid="new-file-refusal" role="alert" dir="auto" className="selectable text-xs text-destructive">
            {place.refusal}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <button type="button" onClick={close} className={plainButton}>
            Cancel
          </button>
          <button type="submit" disabled={creating || place === null || "refusal" in place} className={primaryButton}>
            Create
          </button>
        </div>
      </form>
    </ModalDialog>
  );
}
