// A part of the window that fails while drawing shows what went wrong in its place instead of
// taking the whole window down. The store lives outside React, so the open file and its unsaved
// text survive; the user can try the part again, or save and reload the page.
import { TriangleAlert } from "lucide-react";
import { Component, useState, type ErrorInfo, type ReactNode } from "react";
import { baseName, errorText } from "../../lib/utils";
import { changedOnDiskText, isUnsaved, sameText, useAppStore } from "../../store";

interface Props {
  /** What the part is, as in "Something went wrong in the {area}." */
  area: string;
  children: ReactNode;
}

interface State {
  failure: unknown;
  failed: boolean;
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { failure: null, failed: false };

  static getDerivedStateFromError(failure: unknown): State {
    return { failure, failed: true };
  }

  componentDidCatch(failure: unknown, info: ErrorInfo) {
    console.error(`The ${this.props.area} failed:`, failure, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <PartFailed
        area={this.props.area}
        reason={errorText(this.state.failure)}
        onRetry={() => this.setState({ failure: null, failed: false })}
      />
    );
  }
}

/** Reloads the page; a module-level hook so that tests can watch it. */
export const page = { reload: () => window.location.reload() };

/** Saves the open file when it has unsaved edits; the reason when that failed, else null. */
async function saveUnsaved(): Promise<string | null> {
  const state = useAppStore.getState();
  if (!isUnsaved(state) || state.currentFile === null) return null;
  await state.saveFile(state.currentFile, state.fileContent);
  const after = useAppStore.getState();
  if (sameText(after.savedContent, state.fileContent)) return null;
  if (after.changedOnDisk !== null) return changedOnDiskText(after.changedOnDisk);
  return after.error ?? "the file was not written";
}

function PartFailed({ area, reason, onRetry }: { area: string; reason: string; onRetry: () => void }) {
  const unsavedFile = useAppStore((s) => (isUnsaved(s) ? s.currentFile : null));
  const [saving, setSaving] = useState(false);
  const [saveFailure, setSaveFailure] = useState<string | null>(null);

  const saveAndReload = async () => {
    setSaving(true);
    setSaveFailure(null);
    try {
      const failure = await saveUnsaved();
      if (failure === null) return page.reload();
      setSaveFailure(failure);
    } catch (failure) {
      setSaveFailure(errorText(failure));
    }
    setSaving(false);
  };

  return (
    <div role="alert" className="flex h-full min-h-0 flex-col items-center justify-center gap-2 overflow-auto p-4 text-center text-sm">
      <TriangleAlert size={28} className="text-destructive" />
      <p className="font-medium">Something went wrong in the {area}.</p>
      <p className="selectable max-w-[60ch] font-mono text-xs break-all text-muted-foreground">{reason}</p>
      {unsavedFile !== null && (
        <p className="text-xs">
          Your unsaved changes to <span dir="auto">{baseName(unsavedFile)}</span> are kept.
        </p>
      )}
      {saveFailure !== null && <p className="text-xs text-destructive">Could not save: {saveFailure}</p>}
      <div className="mt-1 flex gap-2">
        <button type="button" onClick={onRetry} className="rounded-md border px-3 py-1 text-xs hover:bg-accent">
          Try again
        </button>
        <button
          type="button"
          disabled={saving}
          onClick={() => void saveAndReload()}
          className="rounded-md bg-primary px-3 py-1 text-xs font-medium text-primary-foreground disabled:opacity-40"
        >
          {unsavedFile !== null ? "Save and reload" : "Reload"}
        </button>
      </div>
    </div>
  );
}
