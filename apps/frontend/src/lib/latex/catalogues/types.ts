// Shapes of the built-in LaTeX vocabulary. Templates use the insertion syntax:
// "${}" an empty field, "${text}" a pre-filled field, a leading tab one indent unit.

export interface SymbolItem {
  /** Template inserted (and, with its fields filled by their default text, copied). */
  t: string;
  /** Label: tooltip, status line, text under wide tiles; searched. */
  n: string;
  /** Package the item needs; insertion loads it when the document does not. */
  pkg?: string;
  /** TeX drawn on the tile instead of the template. */
  p?: string;
}

export interface SymbolCategory {
  id: string;
  name: string;
  /** Items are math: inserted outside math they are wrapped in $…$. */
  math: boolean;
  /** Large tiles with the label under the drawing. */
  wide?: boolean;
  items: readonly SymbolItem[];
}

export type CommandRegion = "preamble" | "body";
export type CommandMode = "math" | "any";

export interface CommandSpec {
  name: string;
  template: string;
  detail: string;
  where?: CommandRegion;
  /** Absent: text mode (offered only outside math). */
  mode?: CommandMode;
  requires?: "list" | "tabular";
  package?: string;
  boost?: number;
}

export type EnvironmentCategory =
  | "math-display"
  | "math-inner"
  | "list"
  | "text"
  | "verbatim"
  | "tabular"
  | "float";

export interface EnvironmentSpec {
  name: string;
  category: EnvironmentCategory;
  detail: string;
  package?: string;
  /** Template placed right after \begin{name}. */
  args?: string;
  /** Lines between \begin and \end; absent means one line of a tab and an empty field. */
  body?: string;
}

export interface PackageSpec {
  name: string;
  detail: string;
}

export type DocumentClassSpec = PackageSpec;
