// Home's list of the signed-in user's projects on the server: open one on this device (download,
// then open), refresh the list, or delete a project from the server.
import { Cloud, CloudOff, LoaderCircle, RefreshCw, Trash } from "lucide-react";
import { useEffect } from "react";
import { formatRelativeTime, formatSize } from "../../lib/format";
import { confirmBox } from "../../lib/shell";
import type { CloudProjectSummary } from "../../lib/types";
import { failureMessage } from "../../lib/utils";
import { useAppStore } from "../../store";
import { ProjectList } from "./ProjectList";
import { ProjectRow } from "./ProjectRow";

const fileCount = (n: number) => `${n} file${n === 1 ? "" : "s"}`;

async function deleteFromCloud(project: CloudProjectSummary) {
  const { deleteCloudProject } = useAppStore.getState();
  try {
    const confirmed = await confirmBox(`Delete "${project.name}" from the cloud? Copies already on your devices are kept.`, {
      title: "Delete from cloud",
      kind: "warning",
      okLabel: "Delete",
      cancelLabel: "Cancel",
      defaultLabel: "Cancel",
    });
    if (confirmed) await deleteCloudProject(project.id);
  } catch (failure) {
    useAppStore.setState({ cloudError: failureMessage(failure) });
  }
}

function CloudProjectRow({ project }: { project: CloudProjectSummary }) {
  const isLoading = useAppStore((s) => s.isLoading);
  const openCloudProject = useAppStore((s) => s.openCloudProject);
  return (
    <ProjectRow
      icon={Cloud}
      name={project.name}
      age={formatRelativeTime(project.updated_at)}
      detail={
        <span className="block text-xs text-muted-foreground">
          {fileCount(project.file_count)} · {formatSize(project.size)}
        </span>
      }
      disabled={isLoading}
      onOpen={() => void openCloudProject(project.id)}
      remove={{
        icon: Trash,
        label: `Delete ${project.name} from the cloud`,
        tooltip: "Delete from the cloud (copies on your devices are kept)",
        onClick: () => void deleteFromCloud(project),
      }}
      removeShownWithoutHover
    />
  );
}

export function CloudProjects() {
  const serverUrl = useAppStore((s) => s.cloudSettings.serverUrl);
  const projects = useAppStore((s) => s.cloudProjects);
  const loading = useAppStore((s) => s.cloudLoading);
  const error = useAppStore((s) => s.cloudError);
  const loadCloudProjects = useAppStore((s) => s.loadCloudProjects);
  // A blank address is no address.
  const hasServer = typeof serverUrl === "string" && serverUrl.trim() !== "";

  useEffect(() => {
    void useAppStore.getState().loadCloudProjects();
  }, [serverUrl]);

  let body;
  if (!hasServer) {
    body = (
      <p className="px-1 text-sm text-muted-foreground">
        Set a server address in Settings (gear icon, top right) to open your projects from any device.
      </p>
    );
  } else if (error !== null) {
    body = (
      <div role="alert" className="selectable flex items-start gap-2 rounded-md border border-destructive/30 bg-destructive/10 px-3 py-2 text-xs text-destructive">
        <CloudOff size={14} className="mt-px shrink-0" />
        <span className="break-all">{error}</span>
      </div>
    );
  } else if (projects.length === 0 && !loading) {
    body = (
      <p className="px-1 text-sm text-muted-foreground">
        No projects in the cloud yet. Open a project and click <strong>Sync</strong> in the toolbar.
      </p>
    );
  } else {
    body = (
      <ProjectList items={projects} renderRow={(project) => <CloudProjectRow key={project.id} project={project} />} />
    );
  }

  return (
    <section aria-labelledby="cloud-heading">
      <div className="mb-2 flex items-center justify-between">
        <h2 id="cloud-heading" className="flex items-center gap-1.5 text-sm font-semibold">
          <Cloud size={14} className="text-muted-foreground" /> Cloud projects
        </h2>
        {hasServer && (
          <button
            type="button"
            aria-label="Refresh cloud projects"
            disabled={loading}
            onClick={() => void loadCloudProjects()}
            className="rounded p-1 text-muted-foreground hover:bg-accent hover:text-foreground disabled:opacity-40"
          >
            {loading ? <LoaderCircle size={14} className="animate-spin" /> : <RefreshCw size={14} />}
          </button>
        )}
      </div>
      {body}
    </section>
  );
}
