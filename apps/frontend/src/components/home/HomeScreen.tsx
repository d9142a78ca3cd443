// What the window shows while no project is open: new projects from templates, the folder
// chooser, the signed-in user's cloud projects, recent projects and the user's own templates.
import { FolderOpen, Plus } from "lucide-react";
import { lazy, Suspense, useEffect } from "react";
import { afterNextPaint, firstScreenShown } from "../../lib/firstScreen";
import { isPhone } from "../../lib/platform";
import { useAppStore } from "../../store";
import { homeLoad } from "./homeLoad";
import { openFolderAsProject } from "./pickFolder";
import { RecentProjects } from "./RecentProjects";
import { TemplatesSection } from "./TemplatesSection";
import { smallShadow } from "./surface";

// Only a signed-in user has cloud projects: the list loads on first use.
const CloudProjects = lazy(() => import("./CloudProjects").then((m) => ({ default: m.CloudProjects })));

export function HomeScreen() {
  const isLoading = useAppStore((s) => s.isLoading);
  const openNewProjectDialog = useAppStore((s) => s.openNewProjectDialog);
  const signedIn = useAppStore((s) => s.account.status === "signed-in");

  useEffect(() => {
    void homeLoad().then(() => afterNextPaint(firstScreenShown));
  }, []);

  return (
    <div className="h-full overflow-y-auto bg-muted/40">
      <div className="mx-auto flex max-w-[72rem] flex-col gap-8 px-6 py-8">
        <header className="flex flex-wrap items-center justify-between gap-4">
          <div className="flex items-center gap-4">
            <img src="/vellora.svg" alt="" className={`size-12 rounded-xl ${smallShadow}`} />
            <div>
              <h1 className="text-2xl font-semibold tracking-tight">Vellora</h1>
              <p className="text-sm text-muted-foreground">Start a new document or continue where you left off.</p>
            </div>
          </div>
          <div className="flex gap-2">
            <button
              type="button"
              onClick={() => openNewProjectDialog()}
              className={`flex items-center gap-2 rounded-md bg-primary px-4 py-2 text-sm font-medium text-primary-foreground ${smallShadow} transition-opacity hover:opacity-90`}
            >
              <Plus size={16} /> New project
            </button>
            {!isPhone && (
              <button
                type="button"
                disabled={isLoading}
                onClick={() => void openFolderAsProject("Open a project folder")}
                className={`flex items-center gap-2 rounded-md border bg-card px-4 py-2 text-sm font-medium ${smallShadow} transition-colors hover:bg-accent disabled:opacity-40`}
              >
                <FolderOpen size={16} className="text-primary" /> Open folder…
              </button>
            )}
          </div>
        </header>
        <div className="grid grid-cols-1 gap-8 lg:grid-cols-[320px_minmax(0,1fr)]">
          <div className="flex flex-col gap-8">
            {signedIn && (
              <Suspense fallback={null}>
                <CloudProjects />
              </Suspense>
            )}
            <RecentProjects />
          </div>
          <TemplatesSection />
        </div>
      </div>
    </div>
  );
}
