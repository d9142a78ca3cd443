// The frame the interface's modal dialogs share: a dimmed backdrop, a card over the window and a
// title row whose cross closes the dialog (refused through onOpenChange while work runs). Keys
// typed just after the click or key that opens one reach the dialog, not what it covers: the
// opening holds them until it shows with its focus (lib/inputOrder.ts).
import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useLayoutEffect, type ReactNode } from "react";
import { startAction } from "../../lib/inputOrder";
import { mergeClasses } from "../../lib/utils";

/** While a dialog opens, input given after what opened it waits until it shows, its focus inside. */
function useOpeningInOrder(open: boolean) {
  useLayoutEffect(() => {
    if (!open) return;
    const shown = startAction();
    // The dialog puts its focus inside as it mounts: by the next task it is on screen with it.
    const timer = setTimeout(shown);
    return () => {
      clearTimeout(timer);
      shown();
    };
  }, [open]);
}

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
  useOpeningInOrder(open);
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
