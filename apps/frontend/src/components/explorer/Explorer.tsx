// The project view's left pane: the project's folder as a tree, the recent projects, and buttons
// for new files, imports, new projects and opening folders.
import { FolderOpen } from "lucide-react";
import { useEffect, useState } from "react";
import type { Project } from "../../lib/types";
import { mergeClasses } from "../../lib/utils";
import { useAppStore } from "../../store";
import { openFolderAsProject } from "../home/pickFolder";
import { ExplorerHeader, openProjectFolderTitle } from "./ExplorerHeader";
import { FileTreeRow } from "./FileTreeRow";
import { NewFileDialog } from "./NewFileDialog";
import { RecentList } from "./RecentList";
import { useTreeReveal } from "./treeReveal";

type Tab = "files" | "recent";

const tabs: { tab: Tab; label: string }[] = [
  { tab: "files", label: "Files" },
  { tab: "recent", label: "Recent" },
];

// Every opening answers a new Project record: a tree keyed by it starts with every folder closed.
const treeKeys = new WeakMap<Project, number>();
let lastTreeKey = 0;
function treeKeyOf(project: Project): number {
  let key = treeKeys.get(project);
  if (key === undefined) {
    key = ++lastTreeKey;
    treeKeys.set(project, key);
  }
  return key;
}

function ProjectTree({ project }: { project: Project }) {
  const files = useAppStore((s) => s.files);
  const currentFile = useAppStore((s) => s.currentFile);
  const loadFile = useAppStore((s) => s.loadFile);
  // A file still to be shown belongs to this tree alone.
  useEffect(() => () => useTreeReveal.setState({ path: null }), []);
  if (files.length === 0) return <p className="px-3 py-4 text-center text-xs text-muted-foreground">Empty project</p>;
  return (
    <div className="px-1.5 pt-1.5 pb-2 text-[13px]">
      <div className="flex items-center gap-1.5 px-2 py-1">
        <FolderOpen size={13} className="shrink-0 text-primary" />
        <span dir="auto" className="truncate text-[11px] font-semibold uppercase">
          {project.name}
        </span>
      </div>
      <ul aria-label="Project files">
        {files.map((entry) => (
          <FileTreeRow
            key={entry.path}
            entry={entry}
            depth={0}
            onOpenFile={(path) => void loadFile(path)}
            selectedPath={currentFile}
          />
        ))}
      </ul>
    </div>
  );
}

function NoProject() {
  return (
    <div className="flex flex-col items-center gap-3 px-4 py-10 text-center">
      <FolderOpen size={40} className="text-muted-foreground/60" />
      <p className="text-xs text-muted-foreground">Open a folder to get started</p>
      <button
        type="button"
        onClick={() => void openFolderAsProject(openProjectFolderTitle)}
        className="rounded-md bg-primary px-3 py-1.5 text-xs font-medium text-primary-foreground hover:opacity-90"
      >
        Open Folder
      </button>
    </div>
  );
}

export function Explorer() {
  const project = useAppStore((s) => s.currentProject);
  const [tab, setTab] = useState<Tab>("files");

  useEffect(() => {
    void useAppStore.getState().loadRecentProjects();
  }, []);

  return (
    <div className="flex h-full min-h-0 flex-col">
      <ExplorerHeader />
      <div role="tablist" className="flex shrink-0 border-b">
        {tabs.map(({ tab: value, label }) => (
          <button
            key={value}
            type="button"
            role="tab"
            aria-selected={tab === value}
            onClick={() => setTab(value)}
            className={mergeClasses(
              "-mb-px flex-1 border-b-2 border-transparent py-1.5 text-[11px] font-medium tracking-wide text-muted-foreground uppercase hover:text-foreground",
              tab === value && "border-primary text-primary hover:text-primary",
            )}
          >
            {label}
          </button>
        ))}
      </div>
      <div role="tabpanel" className="selectable min-h-0 flex-1 overflow-y-auto">
        {tab === "recent" ? (
          <RecentList />
        ) : project ? (
          <ProjectTree key={treeKeyOf(project)} project={project} />
        ) : (
          <NoProject />
        )}
      </div>
      <NewFileDialog />
    </div>
  );
}
