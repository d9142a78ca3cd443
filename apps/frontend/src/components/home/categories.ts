// Template categories: their order on the tabs and in the New project list, and their icons.
import { BookOpen, FileText, FolderHeart, GraduationCap, Presentation, ScrollText, type LucideIcon } from "lucide-react";

export const myTemplatesCategory = "My templates";

export const categoryOrder = ["General", "Theses", "Research", "Teaching", "Presentations", myTemplatesCategory];

function categoryPosition(name: string): number {
  const position = categoryOrder.indexOf(name);
  return position === -1 ? categoryOrder.length - 1 : position;
}

/** Known categories in their fixed order; others share the place of "My templates", by name. */
export function sortCategories(names: readonly string[]): string[] {
  return [...names].sort((a, b) => categoryPosition(a) - categoryPosition(b) || a.localeCompare(b));
}

export const categoryIcons: Record<string, LucideIcon> = {
  General: FileText,
  Theses: GraduationCap,
  Research: ScrollText,
  Teaching: BookOpen,
  Presentations: Presentation,
  [myTemplatesCategory]: FolderHeart,
};
