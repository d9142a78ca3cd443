// The frame the interface's modal dialogs share: a dimmed backdrop, a card over the window and a
// title row whose cross closes the dialog (refused through onOpenChange while work runs).
import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import type { ReactNode } from "react";
import { mergeClasses } from "../../lib/utils";

// Never larger than the window: a card taller than it scrolls inside.
const card =
  "fixed top-1/2 left-1/2 z-50 max-h-[calc(100vh-16px)] max-w-[94vw] -translate-x-1/2 -translate-y-1/2 overflow-y-auto rounded-lg border bg-card p-5 shadow-xl";

type ContentProps = Omit<Dialog.DialogContentProps, "className" | "children">;

/** A modal card; `className` sets its width and anything else it needs over the shared look. */
export function ModalDialog({
  open,
  onOpenChange,
  trigger,
  className,
  children,
  ...content
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The element that opens the dialog, when the dialog owns it. */
  trigger?: ReactNode;
  className: string;
  children: ReactNode;
} & ContentProps) {
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      {trigger}
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content {...content} className={mergeClasses(card, className)}>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** The cross at a dialog's top right. */
export function DialogCloseButton({ disabled = false }: { disabled?: boolean }) {
  return (
    <Dialog.Close
      aria-label="Close"
      disabled={disabled}
      className="rounded-md p-1 text-muted-foreground hover:bg-accent disabled:opacity-40"
    >
      <X size={16} />
    </Dialog.Close>
  );
}

/** A dialog's title with the cross beside it. */
export function DialogTitleRow({ title, closeDisabled = false }: { title: ReactNode; closeDisabled?: boolean }) {
  return (
    <div className="flex items-center justify-between gap-2">
      <Dialog.Title className="text-base font-semibold">{title}</Dialog.Title>
      <DialogCloseButton disabled={closeDisabled} />
    </div>
  );
}
