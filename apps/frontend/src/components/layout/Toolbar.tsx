import { House, LoaderCircle, Play, Save, Settings, Square } from "lucide-react";
import { Suspense, useEffect, useState, type ComponentProps } from "react";
import { afterFirstScreen } from "../../lib/firstScreen";
import { mergeClasses } from "../../lib/utils";
import { useShallow } from "zustand/react/shallow";
import { isUnsaved, projectFileName, useAppStore } from "../../store";
import { AccountControls } from "../account/AccountControls";
import { Tooltip } from "../ui/Tooltip";
import { CompileBadge } from "./CompileBadge";
import { EnginePicker, fallbackEngines } from "./EnginePicker";
import { saveAndCompile, saveOpenFile } from "./fileActions";
import { isPhone } from "../../lib/platform";
import { ExportDialog, InsertMenu, SettingsDialog, SyncButton, useOnceTrue } from "./lazyParts";
import { InputWaits } from "../ui/InputWaits";

function IconButton({ className, ...props }: ComponentProps<"button">) {
  return (
    <button
      type="button"
      className={mergeClasses(
        "inline-flex items-center gap-1.5 rounded-md p-1.5 text-foreground/80 transition-colors hover:bg-accent hover:text-foreground disabled:pointer-events-none disabled:opacity-40",
        className,
      )}
      {...props}
    />
  );
}

/** The open file as the project names it ("chapters/intro.tex"), its folders muted and cut
 * first when room runs short; a file outside the project by its name alone. */
function OpenFileName({ path, projectPath }: { path: string; projectPath: string | null }) {
  const relative = projectFileName(path, projectPath);
  const slash = relative.lastIndexOf("/");
  return (
    <span dir={slash < 0 ? "auto" : "ltr"} className="flex max-w-[240px] min-w-0 font-medium" data-testid="open-file-name">
      {slash >= 0 && <span className="min-w-0 shrink-[100] truncate text-muted-foreground">{relative.slice(0, slash + 1)}</span>}
      <span className="min-w-0 truncate">{relative.slice(slash + 1)}</span>
    </span>
  );
}

export function Toolbar() {
  // Only what the toolbar shows: it must not draw again on every keystroke in the editor.
  const state = useAppStore(
    useShallow((s) => ({
      currentProject: s.currentProject,
      currentFile: s.currentFile,
      isCompiling: s.isCompiling,
      compileResult: s.compileResult,
      engines: s.engines,
      selectedEngine: s.selectedEngine,
      unsaved: isUnsaved(s),
      closeProject: s.closeProject,
      setEngine: s.setEngine,
      cancelCompile: s.cancelCompile,
    })),
  );
  const { currentProject, currentFile, isCompiling, compileResult, unsaved } = state;
  const [settingsOpen, setSettingsOpen] = useState(false);
  const settingsMounted = useOnceTrue(settingsOpen);
  const [exportOpen, setExportOpen] = useState(false);
  const exportMounted = useOnceTrue(exportOpen);
  const signedIn = useAppStore((s) => s.account.status === "signed-in");

  useEffect(() => {
    afterFirstScreen(() => void useAppStore.getState().loadEngines());
  }, []);

  return (
    <header className="flex flex-wrap items-center gap-x-2 gap-y-1 border-b bg-card px-3 py-1.5">
      {currentProject && (
        <Tooltip content="Home: recent projects and templates" side="bottom">
          <IconButton aria-label="Home" onClick={() => void state.closeProject()}>
            <House size={15} />
          </IconButton>
        </Tooltip>
      )}

      <div className="flex min-w-0 flex-1 items-center gap-1.5 text-sm">
        {currentProject ? (
          <span dir="auto" className="hidden max-w-[120px] truncate text-muted-foreground sm:inline">
            {currentProject.name}
          </span>
        ) : (
          <span className="hidden text-muted-foreground sm:inline">No project open</span>
        )}
        {currentFile !== null && (
          <>
            <span className="text-muted-foreground">›</span>
            <OpenFileName path={currentFile} projectPath={currentProject?.path ?? null} />
            {unsaved && (
              <span title="Unsaved changes" className="text-primary" data-testid="unsaved-mark">
                ●
              </span>
            )}
          </>
        )}
      </div>

      {currentProject && (
        <Suspense fallback={null}>
          <InsertMenu />
        </Suspense>
      )}

      <EnginePicker
        engines={state.engines.length > 0 ? state.engines : fallbackEngines}
        selected={state.selectedEngine}
        onSelect={state.setEngine}
      />

      <Tooltip content="Save  Ctrl+S" side="bottom">
        <IconButton
          aria-label="Save"
          disabled={currentFile === null}
          onClick={async () => {
            // On phones a copy can be kept outside the app, once the save has gone through.
            if ((await saveOpenFile()) && isPhone) setExportOpen(true);
          }}
        >
          <Save size={15} />
        </IconButton>
      </Tooltip>

      <Tooltip content={isCompiling ? "Compiling…" : "Compile  F5"} side="bottom">
        <button
          type="button"
          disabled={currentFile === null || isCompiling}
          onClick={() => void saveAndCompile()}
          className="inline-flex h-7 items-center gap-1.5 rounded-md bg-primary px-3 text-xs font-medium text-primary-foreground shadow-sm transition-colors hover:bg-primary/90 disabled:pointer-events-none disabled:opacity-40"
        >
          {isCompiling ? <LoaderCircle size={13} className="animate-spin" /> : <Play size={13} />}
          <span className="hidden sm:inline">{isCompiling ? "Compiling…" : "Compile"}</span>
        </button>
      </Tooltip>

      {isCompiling && (
        <Tooltip content="Stop compilation" side="bottom">
          <IconButton aria-label="Stop compilation" onClick={() => void state.cancelCompile()}>
            <Square size={14} className="text-red-600" />
          </IconButton>
        </Tooltip>
      )}

      {compileResult && <CompileBadge result={compileResult} />}

      {currentProject && signedIn && (
        <Suspense fallback={null}>
          <SyncButton />
        </Suspense>
      )}

      <Tooltip content="Settings" side="bottom">
        <IconButton aria-label="Settings" onClick={() => setSettingsOpen(true)}>
          <Settings size={15} />
        </IconButton>
      </Tooltip>
      {settingsMounted && (
        <Suspense fallback={<InputWaits />}>
          <SettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} />
        </Suspense>
      )}
      {isPhone && exportMounted && (
        <Suspense fallback={<InputWaits />}>
          <ExportDialog open={exportOpen} onOpenChange={setExportOpen} />
        </Suspense>
      )}
      <AccountControls />
    </header>
  );
}
