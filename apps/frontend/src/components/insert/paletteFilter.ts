// Which palette items a search shows.
import type { SymbolCategory, SymbolItem } from "../../lib/latex";

export interface ShownCategory {
  category: SymbolCategory;
  items: readonly SymbolItem[];
}

/**
 * Categories in catalogue order with the items whose label or template holds the query;
 * categories left empty are dropped. An empty query shows nothing here: the palette then
 * shows the selected category alone.
 */
export function filterPalette(categories: readonly SymbolCategory[], search: string): ShownCategory[] {
  const query = search.trim().toLowerCase();
  if (query === "") return [];
  return categories
    .map((category) => ({
      category,
      items: category.items.filter((item) => item.n.toLowerCase().includes(query) || item.t.toLowerCase().includes(query)),
    }))
    .filter((shown) => shown.items.length > 0);
}
