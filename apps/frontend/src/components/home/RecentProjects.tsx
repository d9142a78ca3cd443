import { Clock, FolderOpen, X } from "lucide-react";
import { useState } from "react";
import { formatRelativeTime } from "../../lib/format";
import type { Project } from "../../lib/types";
import { useAppStore } from "../../store";
import { ProjectList } from "./ProjectList";
import { ProjectRow } from "./ProjectRow";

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
    <ProjectRow
      icon={FolderOpen}
      name={project.name}
      age={formatRelativeTime(project.lastOpenedAt)}
      detail={
        <span dir="ltr" className="block truncate text-xs text-muted-foreground">
          {project.path}
        </span>
      }
      title={project.path}
      onOpen={() => void loadProject(project.path)}
      remove={{
        icon: X,
        label: `Remove ${project.name} from recent projects`,
        tooltip: "Remove from the list (files are kept)",
        onClick: () => void removeRecentProject(project.id),
      }}
    />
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
        <ProjectList items={shown} renderRow={(project) => <RecentProjectRow key={project.id} project={project} />} />
      )}
    </section>
  );
}
