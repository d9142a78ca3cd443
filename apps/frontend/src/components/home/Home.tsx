// Stand-in for the Home screen: open a project folder, or one of the recent projects.
import { FolderOpen, Clock } from "lucide-react";
import { useEffect } from "react";
import { openDialog } from "../../lib/shell";
import { errorText } from "../../lib/utils";
import { useAppStore } from "../../store";

async function chooseFolder() {
  const { loadProject, setError } = useAppStore.getState();
  let folder: unknown;
  try {
    folder = await openDialog({ directory: true, multiple: false, title: "Open a project folder" });
  } catch (failure) {
    setError(`Could not open folder: ${errorText(failure)}`);
    return;
  }
  if (typeof folder === "string") await loadProject(folder);
}

export function Home() {
  const recentProjects = useAppStore((s) => s.recentProjects);
  const loadProject = useAppStore((s) => s.loadProject);
  const isLoading = useAppStore((s) => s.isLoading);

  useEffect(() => {
    void useAppStore.getState().loadRecentProjects();
  }, []);

  return (
    <div className="h-full overflow-auto bg-muted/40">
      <div className="mx-auto flex max-w-2xl flex-col gap-8 px-6 py-12">
        <div className="flex items-center gap-4">
          <img src="/vellora.svg" alt="" className="size-12 rounded-xl shadow-sm" />
          <div>
            <h1 className="text-2xl font-semibold tracking-tight">Vellora</h1>
            <p className="text-sm text-muted-foreground">LaTeX in Arabic, French and English, on your machine.</p>
          </div>
        </div>

        <button
          type="button"
          disabled={isLoading}
          onClick={() => void chooseFolder()}
          className="flex items-center gap-3 self-start rounded-lg border bg-card px-4 py-3 text-sm font-medium shadow-sm transition-colors hover:border-primary/40 hover:bg-accent disabled:opacity-40"
        >
          <FolderOpen size={18} className="text-primary" />
          Open folder…
        </button>

        <section>
          <h2 className="mb-2 flex items-center gap-1.5 text-xs font-semibold uppercase tracking-wider text-muted-foreground">
            <Clock size={12} /> Recent projects
          </h2>
          {recentProjects.length === 0 ? (
            <div className="rounded-lg border border-dashed bg-card/60 px-4 py-6 text-center">
              <p className="text-sm font-medium">No recent projects</p>
              <p className="mt-1 text-xs text-muted-foreground">Projects you create or open will appear here.</p>
            </div>
          ) : (
            <ul className="divide-y overflow-hidden rounded-lg border bg-card shadow-sm">
              {recentProjects.map((project) => (
                <li key={project.id}>
                  <button
                    type="button"
                    disabled={isLoading}
                    onClick={() => void loadProject(project.path)}
                    className="flex w-full flex-col items-start px-4 py-2.5 text-left hover:bg-accent"
                  >
                    <span dir="auto" className="text-sm font-medium">
                      {project.name}
                    </span>
                    <span dir="ltr" className="max-w-full truncate text-xs text-muted-foreground">
                      {project.path}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    </div>
  );
}
