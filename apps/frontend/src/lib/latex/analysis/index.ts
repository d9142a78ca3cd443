export { findCommentStart, maskComments } from "./comments";
export {
  environmentPattern,
  hasUnmatchedEnd,
  scanEnvironments,
  scanMaskedEnvironments,
  type EnvironmentScan,
  type OpenEnvironment,
} from "./environments";
export { analyzeContext, contextFrom, documentStart, type DocumentRegion, type LatexContext } from "./context";
export {
  collectBibItems,
  collectDefinedCommands,
  collectDefinedEnvironments,
  collectLabels,
  type DefinedCommand,
} from "./definitions";
export { collectPreambleMacros, type MacroMap } from "./preambleMacros";
export { readBraceGroup, type BraceGroup } from "./braces";
