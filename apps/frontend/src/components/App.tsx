import { Suspense, useEffect, useState } from "react";
import { InputWaits } from "./ui/InputWaits";
import { useAppStore } from "../store";
import { HomeScreen } from "./home/HomeScreen";
import { ErrorBar } from "./layout/ErrorBar";
import {
  ConflictBanner,
  DesktopProjectView,
  DiskChangeBanner,
  NarrowLayout,
  NewProjectDialog,
  preloadProjectView,
  useOnceTrue,
} from "./layout/lazyParts";
import { readSidebarWidth, writeSidebarWidth } from "./layout/sidebarWidth";
import { Toolbar } from "./layout/Toolbar";
import { ErrorBoundary } from "./ui/ErrorBoundary";
import { useCloseRequests } from "./layout/useCloseRequests";
import { useGlobalShortcuts } from "./layout/useGlobalShortcuts";
import { narrowQuery, useMediaQuery } from "./ui/useMediaQuery";

export function App() {
  const currentProject = useAppStore((s) => s.currentProject);
  const isLoading = useAppStore((s) => s.isLoading);
  const newProjectOpen = useAppStore((s) => s.newProjectDialog.open);
  const cloudMovedOn = useAppStore((s) => s.sync.status === "conflict" || s.sync.behind === true);
  const fileChangedOnDisk = useAppStore((s) => s.changedOnDisk !== null);
  const narrow = useMediaQuery(narrowQuery);
  const [sidebarWidth, setSidebarWidth] = useState(readSidebarWidth);
  const newProjectMounted = useOnceTrue(newProjectOpen);

  useEffect(() => writeSidebarWidth(sidebarWidth), [sidebarWidth]);
  useGlobalShortcuts();
  useCloseRequests();
  useEffect(() => {
    void useAppStore.getState().loadSettings();
  }, []);
  // A project on its way: its view loads meanwhile.
  useEffect(() => {
    if (isLoading && currentProject === null) preloadProjectView(narrow);
  }, [isLoading, currentProject, narrow]);

  return (
    <div className="flex h-dvh flex-col bg-background text-foreground">
      <ErrorBoundary area="toolbar">
        <Toolbar />
      </ErrorBoundary>
      {cloudMovedOn && (
        <Suspense fallback={null}>
          <ConflictBanner />
        </Suspense>
      )}
      {fileChangedOnDisk && (
        <Suspense fallback={null}>
          <DiskChangeBanner />
        </Suspense>
      )}
      <ErrorBar />
      <main className="min-h-0 flex-1">
        <Suspense fallback={<InputWaits />}>
          {currentProject === null ? (
            <ErrorBoundary area="Home screen">
              <HomeScreen />
            </ErrorBoundary>
          ) : narrow ? (
            <NarrowLayout />
          ) : (
            <DesktopProjectView sidebarWidth={sidebarWidth} onResizeSidebar={setSidebarWidth} />
          )}
        </Suspense>
      </main>
      {newProjectMounted && (
        <ErrorBoundary area="New project dialog">
          <Suspense fallback={<InputWaits />}>
            <NewProjectDialog />
          </Suspense>
        </ErrorBoundary>
      )}
    </div>
  );
}
