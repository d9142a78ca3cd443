import { FilePlus, FolderOpen, FolderPlus, Upload, type LucideIcon } from "lucide-react";
import { useAppStore } from "../../store";
import { openFolderAsProject } from "../home/pickFolder";
import { Tooltip } from "../ui/Tooltip";
import { importFiles } from "./entryActions";
import { promptNewFile } from "./NewFileDialog";

export const openProjectFolderTitle = "Open Project Folder";

function HeaderButton({
  label,
  tooltip = label,
  Icon,
  disabled = false,
  onClick,
}: {
  label: string;
  tooltip?: string;
  Icon: LucideIcon;
  disabled?: boolean;
  onClick: () => void;
}) {
  return (
    <Tooltip content={tooltip} side="bottom">
      <button
        type="button"
        aria-label={label}
        disabled={disabled}
        onClick={onClick}
        className="rounded p-1 text-muted-foreground transition-colors hover:bg-accent hover:text-foreground disabled:pointer-events-none disabled:opacity-40"
      >
        <Icon size={14} />
      </button>
    </Tooltip>
  );
}

export function ExplorerHeader() {
  const hasProject = useAppStore((s) => s.currentProject !== null);
  const openNewProjectDialog = useAppStore((s) => s.openNewProjectDialog);
  return (
    <div className="flex h-9 shrink-0 items-center gap-0.5 border-b pr-1.5 pl-3">
      <span className="mr-auto text-[11px] font-semibold tracking-wider text-muted-foreground uppercase">Explorer</span>
      <HeaderButton label="New file" Icon={FilePlus} disabled={!hasProject} onClick={() => promptNewFile()} />
      <HeaderButton
        label="Import files"
        tooltip="Import files (images, .tex, .bib…)"
        Icon={Upload}
        disabled={!hasProject}
        onClick={() => void importFiles()}
      />
      <span aria-hidden className="mx-1 h-4 w-px bg-border" />
      <HeaderButton label="New project" Icon={FolderPlus} onClick={() => openNewProjectDialog()} />
      <HeaderButton
        label="Open folder"
        Icon={FolderOpen}
        onClick={() => void openFolderAsProject(openProjectFolderTitle)}
      />
    </div>
  );
}
