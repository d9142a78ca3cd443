import { useEffect, useState } from "react";
import { useAppStore } from "../store";
import { HomeScreen } from "./home/HomeScreen";
import { DesktopProjectView } from "./layout/DesktopProjectView";
import { ErrorBar } from "./layout/ErrorBar";
import { NarrowLayout } from "./layout/NarrowLayout";
import { NewProjectDialog } from "./newproject/NewProjectDialog";
import { readSidebarWidth, writeSidebarWidth } from "./layout/sidebarWidth";
import { Toolbar } from "./layout/Toolbar";
import { ErrorBoundary } from "./ui/ErrorBoundary";
import { useGlobalShortcuts } from "./layout/useGlobalShortcuts";
import { narrowQuery, useMediaQuery } from "./ui/useMediaQuery";

export function App() {
  const currentProject = useAppStore((s) => s.currentProject);
  const narrow = useMediaQuery(narrowQuery);
  const [sidebarWidth, setSidebarWidth] = useState(readSidebarWidth);

  useEffect(() => writeSidebarWidth(sidebarWidth), [sidebarWidth]);
  useGlobalShortcuts();
  useEffect(() => {
    void useAppStore.getState().loadSettings();
  }, []);

  return (
    <div className="flex h-dvh flex-col bg-background text-foreground">
      <ErrorBoundary area="toolbar">
        <Toolbar />
      </ErrorBoundary>
      <ErrorBar />
      <main className="min-h-0 flex-1">
        {currentProject === null ? (
          <ErrorBoundary area="Home screen">
            <HomeScreen />
          </ErrorBoundary>
        ) : narrow ? (
          <NarrowLayout />
        ) : (
          <DesktopProjectView sidebarWidth={sidebarWidth} onResizeSidebar={setSidebarWidth} />
        )}
      </main>
      <ErrorBoundary area="New project dialog">
        <NewProjectDialog />
      </ErrorBoundary>
    </div>
  );
}
