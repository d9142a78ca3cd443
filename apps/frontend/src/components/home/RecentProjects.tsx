import { Clock, FolderOpen, X } from "lucide-react";
import { useState } from "react";
import { formatRelativeTime } from "../../lib/format";
import type { Project } from "../../lib/types";
import { useAppStore } from "../../store";
import { Tooltip } from "../ui/Tooltip";

/** Projects whose lower-cased name or path contains the trimmed, lower-cased filter. */
export function filterProjects(projects: readonly Project[], filter: string): Project[] {
  const needle = filter.trim().toLowerCase();
  if (needle === "") return [...projects];
  return projects.filter((p) => p.name.toLowerCase().includes(needle) || p.path.toLowerCase().includes(needle));
}

function RecentProjectRow({ project }: { project: Project }) {
  const loadProject = useAppStore((s) => s.loadProject);
  const removeRecentProject = useAppStore((s) => s.removeRecentProject);
  return (
    <li className="group relative">
      <Tooltip content={project.path} side="bottom">
        <button
          type="button"
          onClick={() => void loadProject(project.path)}
          className="flex w-full min-w-0 items-start gap-2.5 rounded-md px-2.5 py-2 pr-9 text-left transition-colors hover:bg-accent"
        >
          <FolderOpen size={16} className="mt-0.5 shrink-0 text-primary" />
          <span className="min-w-0 flex-1">
            <span className="flex items-baseline gap-2">
              <span dir="auto" className="truncate text-sm font-medium">
                {project.name}
              </span>
              <span className="shrink-0 text-xs text-muted-foreground">{formatRelativeTime(project.lastOpenedAt)}</span>
            </span>
            <span dir="ltr" className="block truncate text-xs text-muted-foreground">
              {project.path}
            </span>
          </span>
        </button>
      </Tooltip>
      <span className="absolute top-1.5 right-1.5 opacity-0 transition-opacity group-hover:opacity-100 focus-within:opacity-100">
        <Tooltip content="Remove from the list (files are kept)" side="left">
          <button
            type="button"
            aria-label={`Remove ${project.name} from recent projects`}
            onClick={() => void removeRecentProject(project.id)}
            className="rounded p-1 text-muted-foreground hover:bg-background hover:text-foreground"
          >
            <X size={14} />
          </button>
        </Tooltip>
      </span>
    </li>
  );
}

export function RecentProjects() {
  const recentProjects = useAppStore((s) => s.recentProjects);
  const [filter, setFilter] = useState("");
  const shown = filterProjects(recentProjects, filter);

  return (
    <section aria-labelledby="recent-heading">
      <h2 id="recent-heading" className="mb-2 flex items-center gap-1.5 text-sm font-semibold">
        <Clock size={14} className="text-muted-foreground" /> Recent projects
      </h2>
      {recentProjects.length > 5 && (
        <input
          type="search"
          value={filter}
          onChange={(event) => setFilter(event.target.value)}
          placeholder="Filter projects"
          aria-label="Filter recent projects"
          className="selectable mb-2 w-full rounded-md border bg-background px-2.5 py-1.5 text-sm outline-none focus:border-primary"
        />
      )}
      {recentProjects.length === 0 ? (
        <div className="rounded-lg border border-dashed px-4 py-6 text-center">
          <p className="text-sm font-medium">No recent projects</p>
          <p className="mt-1 text-xs text-muted-foreground">Projects you create or open will appear here.</p>
        </div>
      ) : shown.length === 0 ? (
        <p className="px-1 text-sm text-muted-foreground">No project matches “{filter}”.</p>
      ) : (
        <ul className="-mx-1 flex flex-col">
          {shown.map((project) => (
            <RecentProjectRow key={project.id} project={project} />
          ))}
        </ul>
      )}
    </section>
  );
}
