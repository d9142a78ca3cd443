// One project in Home's lists (recent and cloud): a button over the whole row that opens it, and
// a small button at the right edge that removes it from where the list comes from.
import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { mergeClasses } from "../../lib/utils";
import { Tooltip } from "../ui/Tooltip";

export interface ProjectRowProps {
  icon: LucideIcon;
  name: string;
  /** How long ago it was used or changed. */
  age: string;
  /** The second line. */
  detail: ReactNode;
  /** The whole row's tooltip, if any. */
  title?: string;
  disabled?: boolean;
  onOpen: () => void;
  remove: { icon: LucideIcon; label: string; tooltip: string; onClick: () => void };
  /** The remove button shows always on devices that cannot hover (else on hover or focus). */
  removeShownWithoutHover?: boolean;
}

export function ProjectRow({
  icon: Icon,
  name,
  age,
  detail,
  title,
  disabled,
  onOpen,
  remove,
  removeShownWithoutHover,
}: ProjectRowProps) {
  const RemoveIcon = remove.icon;
  const open = (
    <button
      type="button"
      disabled={disabled}
      onClick={onOpen}
      className="flex w-full min-w-0 items-start gap-2.5 rounded-md px-2.5 py-2 pr-9 text-left transition-colors hover:bg-accent disabled:opacity-40"
    >
      <Icon size={16} className="mt-0.5 shrink-0 text-primary" />
      <span className="min-w-0 flex-1">
        <span className="flex items-baseline gap-2">
          <span dir="auto" className="truncate text-sm font-medium">
            {name}
          </span>
          <span className="shrink-0 text-xs text-muted-foreground">{age}</span>
        </span>
        {detail}
      </span>
    </button>
  );
  return (
    <li className="group relative">
      {title === undefined ? (
        open
      ) : (
        <Tooltip content={title} side="bottom" block>
          {open}
        </Tooltip>
      )}
      <span
        className={mergeClasses(
          "absolute top-1.5 right-1.5 opacity-0 transition-opacity group-hover:opacity-100 focus-within:opacity-100",
          removeShownWithoutHover && "[@media(hover:none)]:opacity-100",
        )}
      >
        <Tooltip content={remove.tooltip} side="left">
          <button
            type="button"
            aria-label={remove.label}
            onClick={remove.onClick}
            className="rounded p-1 text-muted-foreground hover:bg-background hover:text-foreground"
          >
            <RemoveIcon size={14} />
          </button>
        </Tooltip>
      </span>
    </li>
  );
}
