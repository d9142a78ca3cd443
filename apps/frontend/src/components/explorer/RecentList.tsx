import { useAppStore } from "../../store";

export function RecentList() {
  const recentProjects = useAppStore((s) => s.recentProjects);
  const loadProject = useAppStore((s) => s.loadProject);
  if (recentProjects.length === 0)
    return <p className="px-3 py-4 text-center text-xs text-muted-foreground">No recent projects</p>;
  return (
    <ul className="flex flex-col p-1.5" aria-label="Recent projects">
      {recentProjects.map((project) => (
        <li key={project.id}>
          <button
            type="button"
            onClick={() => void loadProject(project.path)}
            className="flex w-full min-w-0 flex-col rounded-md px-2 py-1.5 text-left hover:bg-accent"
          >
            <span dir="auto" className="truncate text-[13px] font-medium">
              {project.name}
            </span>
            <span dir="ltr" className="truncate text-[11px] text-muted-foreground">
              {project.path}
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}
