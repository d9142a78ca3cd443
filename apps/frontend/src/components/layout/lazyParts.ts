// The parts of the window that Home does not show, each loaded on first use: Home starts without
// parsing the editor, KaTeX, pdf.js or the dialogs, and those cost no memory until they are needed.
import { lazy, useState } from "react";

const projectView = () => import("./DesktopProjectView");
const narrowLayout = () => import("./NarrowLayout");

export const DesktopProjectView = lazy(() => projectView().then((m) => ({ default: m.DesktopProjectView })));
export const NarrowLayout = lazy(() => narrowLayout().then((m) => ({ default: m.NarrowLayout })));
export const InsertMenu = lazy(() => import("../insert/InsertMenu").then((m) => ({ default: m.InsertMenu })));
export const SettingsDialog = lazy(() =>
  import("../settings/SettingsDialog").then((m) => ({ default: m.SettingsDialog })),
);
export const ExportDialog = lazy(() => import("../export/ExportDialog").then((m) => ({ default: m.ExportDialog })));
export const SyncButton = lazy(() => import("../sync/SyncButton").then((m) => ({ default: m.SyncButton })));
export const ConflictBanner = lazy(() => import("../sync/ConflictBanner").then((m) => ({ default: m.ConflictBanner })));
export const DiskChangeBanner = lazy(() =>
  import("./DiskChangeBanner").then((m) => ({ default: m.DiskChangeBanner })),
);
export const NewProjectDialog = lazy(() =>
  import("../newproject/NewProjectDialog").then((m) => ({ default: m.NewProjectDialog })),
);

/** Starts loading the project view while a project opens, so both arrive together. */
export function preloadProjectView(narrow: boolean): void {
  void (narrow ? narrowLayout() : projectView()).catch(() => undefined);
}

/** True from the first time `flag` is true on: a dialog is mounted once it has been opened, and
 * stays mounted so that it can close as usual. */
export function useOnceTrue(flag: boolean): boolean {
  const [seen, setSeen] = useState(flag);
  if (flag && !seen) setSeen(true);
  return seen || flag;
}
