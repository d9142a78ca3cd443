import * as Dialog from "@radix-ui/react-dialog";
import { Loader2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { defaultServerUrl, type CompileMode } from "../../lib/cloud";
import { accountsConfigured } from "../../lib/accounts/key";
import { serverHealth } from "../../lib/commands";
import { errorText, mergeClasses } from "../../lib/utils";
import { useAppStore } from "../../store";
import { plainButton, primaryButton } from "../ui/buttons";
import { DialogTitleRow, ModalDialog } from "../ui/ModalDialog";
import { OutcomeLine } from "../ui/OutcomeLine";
import { compileModeOptions, healthText, isValidServerUrl, normalizeServerUrl, type TestState } from "./serverAddress";

// A blank address means no server at all while the build names none.
const addressPlaceholder = defaultServerUrl === "" ? "No server" : `${defaultServerUrl} (default)`;

export function SettingsDialog({
  open,
  onOpenChange,
  withAccounts = accountsConfigured,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  withAccounts?: boolean;
}) {
  const signedIn = useAppStore((s) => s.account.status === "signed-in");
  const engines = useAppStore((s) => s.engines);
  const stored = useAppStore((s) => s.cloudSettings);
  const setCloudSettings = useAppStore((s) => s.setCloudSettings);
  const installed = engines.some((e) => e.available);

  const [address, setAddress] = useState(stored.serverUrl);
  const [mode, setMode] = useState<CompileMode>(stored.compileMode);
  const [autoSync, setAutoSync] = useState(stored.autoSync);
  const [test, setTest] = useState<TestState>({ kind: "idle" });
  // Each test belongs to one address as typed in one opening: editing the address, closing or
  // reopening starts a new one, and an answer that arrives later is dropped.
  const testRun = useRef(0);
  const forgetTest = () => {
    testRun.current += 1;
    setTest({ kind: "idle" });
  };

  useEffect(() => {
    forgetTest();
    if (!open) return;
    setAddress(stored.serverUrl);
    setMode(stored.compileMode);
    setAutoSync(stored.autoSync);
  }, [open, stored]);

  const normalized = normalizeServerUrl(address);
  const valid = isValidServerUrl(normalized);

  async function runTest() {
    const run = ++testRun.current;
    setTest({ kind: "testing" });
    let outcome: TestState;
    try {
      const health = await serverHealth(normalized);
      outcome = { kind: "ok", text: healthText(health.version, health.engines) };
    } catch (failure) {
      outcome = { kind: "fail", text: errorText(failure) };
    }
    if (run === testRun.current) setTest(outcome);
  }

  function save() {
    setCloudSettings({ serverUrl: normalized, compileMode: mode, autoSync });
    onOpenChange(false);
    void useAppStore.getState().loadCloudProjects();
  }

  return (
    <ModalDialog open={open} onOpenChange={onOpenChange} className="max-h-[92vh] w-[520px] overflow-auto">
      <DialogTitleRow title="Settings" />
      <Dialog.Description className="mt-1 text-sm text-muted-foreground">
        The server compiles for devices without LaTeX (phones) and syncs your projects between devices.
      </Dialog.Description>

      <section className="mt-4">
        <label htmlFor="srv-url" className="text-sm font-medium">
          Server address
        </label>
        <div className="mt-1.5 flex gap-2">
          <input
            id="srv-url"
            type="url"
            inputMode="url"
            dir="ltr"
            autoCapitalize="off"
            autoCorrect="off"
            spellCheck={false}
            value={address}
            placeholder={addressPlaceholder}
            onChange={(e) => {
              setAddress(e.target.value);
              forgetTest();
            }}
            className="min-w-0 flex-1 rounded-md border bg-background px-2.5 py-1.5 font-mono text-sm"
          />
          <button
            type="button"
            disabled={normalized === "" || !valid || test.kind === "testing"}
            onClick={() => void runTest()}
            className="flex items-center gap-1.5 rounded-md border px-3 py-1.5 text-sm hover:bg-accent disabled:opacity-40"
          >
            {test.kind === "testing" && <Loader2 size={14} className="animate-spin" />}
            Test
          </button>
        </div>
        {!valid && <p className="mt-1.5 text-xs text-destructive">Use the form http://host:port or https://host</p>}
        {(test.kind === "ok" || test.kind === "fail") && (
          <OutcomeLine ok={test.kind === "ok"} text={test.text} iconSize={14} className="mt-1.5" />
        )}
        <p className="mt-1.5 text-xs text-muted-foreground">
          A server on this computer: use <code>http://127.0.0.1:8747</code> here, or <code>http://&lt;this computer&apos;s IP&gt;:8747</code> on a
          phone on the same Wi-Fi.
        </p>
        {withAccounts && !signedIn && (
          <p className="mt-1.5 text-xs text-amber-600 dark:text-amber-400">Sign in (top right) to compile on the server and sync.</p>
        )}
      </section>

      <section className="mt-5">
        <h3 className="text-sm font-medium">Compile on</h3>
        <div role="radiogroup" aria-label="Compile on" className="mt-1.5 space-y-1.5">
          {compileModeOptions.map((option) => (
            <label
              key={option.value}
              className={mergeClasses(
                "flex cursor-pointer items-start gap-2 rounded-md border px-3 py-2",
                mode === option.value ? "border-primary bg-primary/10" : "hover:bg-accent",
              )}
            >
              <input
                type="radio"
                name="compile-mode"
                value={option.value}
                checked={mode === option.value}
                onChange={() => setMode(option.value)}
                className="mt-1"
              />
              <span>
                <span className="block text-sm font-medium">{option.label}</span>
                <span className="block text-xs text-muted-foreground">{option.hint}</span>
              </span>
            </label>
          ))}
        </div>
        <p className="mt-1.5 text-sm text-muted-foreground">
          {installed ? "LaTeX is installed on this device." : "No LaTeX installation found on this device."}
        </p>
      </section>

      <section className="mt-5">
        <label className="flex cursor-pointer items-start gap-2">
          <input type="checkbox" checked={autoSync} onChange={(e) => setAutoSync(e.target.checked)} className="mt-1" />
          <span>
            <span className="block text-sm font-medium">Sync automatically</span>
            <span className="block text-xs text-muted-foreground">
              Upload synced projects a few seconds after each save, and download changes made on other devices when you open them.
            </span>
          </span>
        </label>
      </section>

      <div className="mt-5 flex justify-end gap-2">
        <Dialog.Close className={plainButton}>Cancel</Dialog.Close>
        <button type="button" disabled={!valid} onClick={save} className={primaryButton}>
          Save
        </button>
      </div>
    </ModalDialog>
  );
}
