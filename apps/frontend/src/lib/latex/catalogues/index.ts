export type {
  CommandMode,
  CommandRegion,
  CommandSpec,
  DocumentClassSpec,
  EnvironmentCategory,
  EnvironmentSpec,
  PackageSpec,
  SymbolCategory,
  SymbolItem,
} from "./types";
export { symbolCategories, symbolPreviewTex } from "./symbols";
export { latexCommands } from "./commands";
export { latexEnvironments } from "./environments";
export { latexPackages } from "./packages";
export { documentClasses } from "./classes";
export { listEnvironments, mathEnvironments, tabularEnvironments, verbatimEnvironments } from "./environmentKinds";
