// Stand-in for the file tree: the project's top-level entries; a click opens a file.
import { File, FileText, Folder } from "lucide-react";
import { mergeClasses } from "../../lib/utils";
import { samePath, useAppStore } from "../../store";

const textFile = /\.(tex|bib|sty|cls|txt|md)$/i;

export function Explorer() {
  const project = useAppStore((s) => s.currentProject);
  const files = useAppStore((s) => s.files);
  const currentFile = useAppStore((s) => s.currentFile);
  const loadFile = useAppStore((s) => s.loadFile);

  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="flex h-9 shrink-0 items-center border-b px-3">
        <span className="text-[11px] font-semibold uppercase tracking-wider text-muted-foreground">Explorer</span>
      </div>
      {project && (
        <div dir="auto" className="truncate px-3 pt-2 pb-1 text-xs font-semibold">
          {project.name}
        </div>
      )}
      <ul className="min-h-0 flex-1 overflow-auto px-1.5 pb-2 text-[13px]" aria-label="Project files">
        {files.map((entry) => {
          const open = currentFile !== null && samePath(entry.path, currentFile);
          const Icon = entry.isDir ? Folder : textFile.test(entry.name) ? FileText : File;
          return (
            <li key={entry.path}>
              <button
                type="button"
                disabled={!entry.isFile}
                onClick={() => void loadFile(entry.path)}
                className={mergeClasses(
                  "flex w-full items-center gap-2 rounded-md px-2 py-1 text-left hover:bg-accent",
                  open && "bg-primary/10 font-medium text-primary hover:bg-primary/15",
                  entry.isDir && "cursor-default text-muted-foreground hover:bg-transparent",
                )}
              >
                <Icon size={14} className={entry.isDir ? "text-primary/70" : "opacity-70"} />
                <span dir="auto" className="truncate">
                  {entry.name}
                </span>
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
