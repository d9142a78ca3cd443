import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useAppStore } from "../../store";

export function SettingsDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const engines = useAppStore((s) => s.engines);
  const installed = engines.some((e) => e.available);
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content className="fixed top-1/2 left-1/2 z-50 max-h-[92vh] w-[520px] max-w-[94vw] -translate-x-1/2 -translate-y-1/2 overflow-auto rounded-lg border bg-card p-5 shadow-xl">
          <div className="flex items-center justify-between">
            <Dialog.Title className="text-base font-semibold">Settings</Dialog.Title>
            <Dialog.Close aria-label="Close" className="rounded-md p-1 text-muted-foreground hover:bg-accent">
              <X size={16} />
            </Dialog.Close>
          </div>
          <Dialog.Description className="sr-only">Settings</Dialog.Description>
          <section className="mt-4">
            <h3 className="text-sm font-medium">Compile on</h3>
            <p className="mt-1 text-sm text-muted-foreground">
              {installed ? "LaTeX is installed on this device." : "No LaTeX installation found on this device."}
            </p>
          </section>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
