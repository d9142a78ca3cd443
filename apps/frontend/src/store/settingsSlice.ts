// The editor settings kept by the native side, the engines found on this machine with the one the
// next build uses, and the interface's own cloud preferences (kept in local storage).
import * as commands from "../lib/commands";
import { loadCloudSettings, saveCloudSettings, type CloudSettings } from "../lib/cloud";
import type { EngineInfo, Settings } from "../lib/types";
import { attemptInto } from "./errorBar";
import type { Slice } from "./slice";

export interface SettingsFields {
  /** The engines detected here. */
  engines: EngineInfo[];
  /** Executable name of the engine the next compilation uses. */
  selectedEngine: string;
  settings: Settings;
  cloudSettings: CloudSettings;
}

export interface SettingsActions {
  setEngine(engine: string): void;
  loadSettings(): Promise<void>;
  loadEngines(): Promise<void>;
  setCloudSettings(settings: CloudSettings): void;
}

export const defaultSettings: Settings = {
  defaultEngine: "xelatex",
  fontSize: 14,
  theme: "light",
  autoCompile: false,
  autoSave: true,
  showLineNumbers: true,
  wordWrap: true,
  tabSize: 4,
};

export const createSettingsSlice: Slice<SettingsFields & SettingsActions> = (set, get) => {
  const attempt = attemptInto(set);

  return {
    engines: [],
    selectedEngine: "xelatex",
    settings: defaultSettings,
    cloudSettings: loadCloudSettings(),

    setEngine(engine) {
      set({ selectedEngine: engine });
      const next = { ...get().settings, defaultEngine: engine };
      const succeeded = get().clearOnSuccess();
      // Not waited for: the choice holds at once, even when saving it fails.
      void attempt(
        async () => {
          await commands.saveSettings(next);
          set({ settings: next });
          succeeded();
        },
        { prefix: "Could not save engine choice: " },
      );
    },

    async loadSettings() {
      await attempt(async () => {
        const settings = await commands.getSettings();
        set({ settings, selectedEngine: settings.defaultEngine });
      });
    },

    async loadEngines() {
      await attempt(async () => {
        const { engines } = await commands.detectLatexInstallation();
        set({ engines });
      });
    },

    setCloudSettings(settings) {
      saveCloudSettings(settings);
      set({ cloudSettings: settings });
    },
  };
};
