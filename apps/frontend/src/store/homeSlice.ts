// What Home shows besides the project view: the recent projects, the templates, and whether the
// New project dialog is open (and with which template).
import * as commands from "../lib/commands";
import type { Project, Template } from "../lib/types";
import { attemptInto } from "./errorBar";
import type { Slice } from "./slice";

export interface NewProjectDialogState {
  open: boolean;
  templateId?: string;
}

export interface HomeFields {
  /** Newest first, as the native side answers them. */
  recentProjects: Project[];
  newProjectDialog: NewProjectDialogState;
  /** Built-in and user templates. */
  templates: Template[];
}

export interface HomeActions {
  removeRecentProject(id: string): Promise<void>;
  openNewProjectDialog(templateId?: string): void;
  closeNewProjectDialog(): void;
  loadRecentProjects(): Promise<void>;
  loadTemplates(): Promise<void>;
}

export const createHomeSlice: Slice<HomeFields & HomeActions> = (set, get) => {
  const attempt = attemptInto(set);

  return {
    recentProjects: [],
    newProjectDialog: { open: false },
    templates: [],

    async removeRecentProject(id) {
      const succeeded = get().clearOnSuccess();
      await attempt(async () => {
        await commands.removeRecentProject(id);
        set({ recentProjects: get().recentProjects.filter((p) => p.id !== id) });
        succeeded();
      });
    },

    openNewProjectDialog(templateId) {
      set({ newProjectDialog: { open: true, templateId } });
    },

    closeNewProjectDialog() {
      set({ newProjectDialog: { open: false } });
    },

    async loadRecentProjects() {
      await attempt(async () => set({ recentProjects: await commands.listRecentProjects() }));
    },

    async loadTemplates() {
      await attempt(async () => set({ templates: await commands.listTemplates() }), {
        prefix: "Could not load templates: ",
      });
    },
  };
};
