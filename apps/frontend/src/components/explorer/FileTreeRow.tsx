// One entry of the file tree and, while it is an expanded folder, the entries inside it. A folder
// lists itself when first expanded and again whenever the project's files change.
import { ChevronDown, ChevronRight, File, FilePlus, FileText, FolderOpen, Image, Trash, Upload } from "lucide-react";
import { useEffect, useReducer, useRef, type ReactNode } from "react";
import { listDirectory } from "../../lib/commands";
import type { DirectoryEntry } from "../../lib/types";
import { errorText, mergeClasses } from "../../lib/utils";
import { samePath, useAppStore } from "../../store";
import { Tooltip } from "../ui/Tooltip";
import { confirmDelete, importFiles } from "./entryActions";
import { promptNewFile } from "./NewFileDialog";
import { collapsedFolder, entryIcon, isProminentEntry, nextFolderState, rowIndent, type EntryIcon } from "./tree";
import { revealDone, revealsBelow, useTreeReveal } from "./treeReveal";

const icons: Record<EntryIcon, typeof File> = { folder: FolderOpen, text: FileText, image: Image, file: File };

export interface FileTreeRowProps {
  entry: DirectoryEntry;
  depth: number;
  onOpenFile: (path: string) => void;
  selectedPath: string | null;
}

function RowAction({
  label,
  onClick,
  danger = false,
  children,
}: {
  label: string;
  onClick: () => void;
  danger?: boolean;
  children: ReactNode;
}) {
  return (
    <Tooltip content={label} side="left">
      <button
        type="button"
        aria-label={label}
        onClick={(event) => {
          event.stopPropagation();
          onClick();
        }}
        className={mergeClasses(
          "rounded p-1 text-muted-foreground hover:bg-background hover:text-foreground",
          danger && "hover:text-red-600",
        )}
      >
        {children}
      </button>
    </Tooltip>
  );
}

export function FileTreeRow({ entry, depth, onOpenFile, selectedPath }: FileTreeRowProps) {
  const [folder, dispatch] = useReducer(nextFolderState, collapsedFolder);
  const filesVersion = useAppStore((s) => s.filesVersion);

  // Only a change after the row appeared calls for a new listing.
  const seenVersion = useRef(filesVersion);
  useEffect(() => {
    if (seenVersion.current === filesVersion) return;
    seenVersion.current = filesVersion;
    if (entry.isDir) dispatch({ type: "filesChanged" });
  }, [filesVersion, entry.isDir]);

  // A new file to show: the folders above it open, and its own row comes into view.
  const revealTarget = useTreeReveal((s) => s.path);
  const opensToReveal = entry.isDir && revealsBelow(revealTarget, entry.path);
  useEffect(() => {
    if (opensToReveal) dispatch({ type: "reveal" });
  }, [opensToReveal]);
  const isRevealed = !entry.isDir && revealTarget !== null && samePath(revealTarget, entry.path);
  const mainButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!isRevealed) return;
    mainButton.current?.scrollIntoView({ block: "nearest" });
    revealDone(entry.path);
  }, [isRevealed, entry.path]);

  const { request, intent } = folder;
  useEffect(() => {
    if (intent === null) return;
    // Dropped when the row goes away or a newer listing starts.
    let current = true;
    // A folder the person opens is an action of theirs; a listing again after a change is not.
    const succeeded = intent === "expand" ? useAppStore.getState().clearOnSuccess() : null;
    listDirectory(entry.path).then(
      (listing) => {
        if (!current) return;
        dispatch({ type: "listed", request, files: listing.files });
        succeeded?.();
      },
      (failure) => {
        if (!current) return;
        dispatch({ type: "failed", request });
        if (intent === "expand")
          useAppStore.getState().setError(`Could not open folder '${entry.name}': ${errorText(failure)}`);
      },
    );
    return () => {
      current = false;
    };
  }, [request, intent, entry.path, entry.name]);

  const Icon = icons[entryIcon(entry)];
  const selected = !entry.isDir && entry.path === selectedPath;
  const Chevron = folder.expanded ? ChevronDown : ChevronRight;
  const children = folder.expanded && folder.children !== null && folder.children.length > 0 ? folder.children : null;

  return (
    <li>
      <div
        className={mergeClasses(
          "group flex items-center rounded-md hover:bg-accent",
          selected && "bg-primary/15 text-primary hover:bg-primary/15",
        )}
      >
        <button
          ref={mainButton}
          type="button"
          aria-expanded={entry.isDir ? folder.expanded : undefined}
          aria-current={selected ? "true" : undefined}
          onClick={() => (entry.isDir ? dispatch({ type: "click" }) : onOpenFile(entry.path))}
          style={{ paddingLeft: rowIndent(depth) }}
          className="flex min-w-0 flex-1 items-center gap-1 py-1 pr-1 text-left"
        >
          {entry.isDir ? (
            <Chevron size={12} className="shrink-0 text-muted-foreground" />
          ) : (
            <span className="w-3 shrink-0" />
          )}
          <Icon
            size={13}
            className={mergeClasses("shrink-0", isProminentEntry(entry) ? "text-primary" : "text-muted-foreground")}
          />
          <span dir="auto" className="truncate">
            {entry.name}
          </span>
        </button>
        <span className="hidden shrink-0 items-center pr-1 group-focus-within:flex group-hover:flex">
          {entry.isDir && (
            <>
              <RowAction label={`New file in ${entry.name}`} onClick={() => promptNewFile(entry.path)}>
                <FilePlus size={13} />
              </RowAction>
              <RowAction label={`Import files into ${entry.name}`} onClick={() => void importFiles(entry.path)}>
                <Upload size={13} />
              </RowAction>
            </>
          )}
          <RowAction label={`Delete ${entry.name}`} danger onClick={() => void confirmDelete(entry)}>
            <Trash size={13} />
          </RowAction>
        </span>
      </div>
      {children && (
        <ul>
          {children.map((child) => (
            <FileTreeRow
              key={child.path}
              entry={child}
              depth={depth + 1}
              onOpenFile={onOpenFile}
              selectedPath={selectedPath}
            />
          ))}
        </ul>
      )}
    </li>
  );
}
