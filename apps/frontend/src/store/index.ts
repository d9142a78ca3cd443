// The one store of the interface, built from slices by concern: the project and its files
// (projectSlice), the build and the PDF (buildSlice), Home's lists and dialog (homeSlice), the
// settings and engines (settingsSlice), the sync state (syncSlice), who is signed in
// (accountSlice) and the error bar (errorBar).
// Components read the combined state through `useAppStore(selector)`; code outside components
// uses `getState` and `setState`. Every slice's actions may read and write the whole state.
//
// Two helpers keep the actions short and alike: `attemptInto` (errorBar.ts) reports a failed step
// into the error bar, and the epoch clocks of epoch.ts drop answers that arrive for a project no
// longer on screen.
import { create } from "zustand";
import { createAccountSlice, type AccountActions, type AccountFields } from "./accountSlice";
import { createBuildSlice, type BuildActions, type BuildFields } from "./buildSlice";
import { createErrorBarSlice, type ErrorBarActions, type ErrorBarFields } from "./errorBar";
import { createHomeSlice, type HomeActions, type HomeFields } from "./homeSlice";
import { createProjectSlice, type ProjectActions, type ProjectFields } from "./projectSlice";
import { createSettingsSlice, type SettingsActions, type SettingsFields } from "./settingsSlice";
import { createSyncSlice, type SyncActions, type SyncFields } from "./syncSlice";

export { guessEngine } from "./guessEngine";
export {
  comparablePath,
  isSameOrInside,
  newFilePlace,
  newFileRelativePath,
  pathInside,
  pdfPathFor,
  projectFileName,
  samePath,
} from "./paths";
export { changedOnDiskText, isUnsaved } from "./projectSlice";
export { sameText, textOf, type DocumentText, type FileContent } from "./fileText";
export { defaultSettings } from "./settingsSlice";
export type { DiagnosticTarget, PdfHighlight, RevealRequest } from "./buildSlice";
export type { NewProjectDialogState } from "./homeSlice";
export type { RemoteProject, SyncOptions, SyncState, SyncStatus } from "./syncSlice";
export type { AccountState, AccountStatus } from "./accountSlice";

export type AppFields = ProjectFields &
  BuildFields &
  SettingsFields &
  HomeFields &
  ErrorBarFields &
  SyncFields &
  AccountFields;

export type AppActions = ProjectActions &
  BuildActions &
  SettingsActions &
  HomeActions &
  ErrorBarActions &
  SyncActions &
  AccountActions;

export type AppState = AppFields & AppActions;

export const useAppStore = create<AppState>()((...store) => ({
  ...createProjectSlice(...store),
  ...createBuildSlice(...store),
  ...createSettingsSlice(...store),
  ...createHomeSlice(...store),
  ...createErrorBarSlice(...store),
  ...createSyncSlice(...store),
  ...createAccountSlice(...store),
}));
