// Home's lists (recent projects, templates) are asked for as the page starts, before the first
// render, so that their answers are on their way while the interface is built and drawn. Home's
// first mount takes that load over; any later mount (back from a project) loads afresh.
import { useAppStore } from "../../store";

let startLoad: Promise<unknown> | null = null;

function loadHomeLists(): Promise<unknown> {
  const { loadRecentProjects, loadTemplates } = useAppStore.getState();
  return Promise.all([loadRecentProjects(), loadTemplates()]);
}

/** Starts loading Home's lists ahead of the first render. */
export function startHomeLoad(): void {
  startLoad ??= loadHomeLists();
}

/** The load started with the page, the first time; a new load after that. */
export function homeLoad(): Promise<unknown> {
  const started = startLoad;
  startLoad = null;
  return started ?? loadHomeLists();
}
