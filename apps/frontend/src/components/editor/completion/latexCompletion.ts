// The completion extension that LaTeX files get.
import { acceptCompletion, autocompletion } from "@codemirror/autocomplete";
import { Prec, type Extension } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import type { InstalledPackages } from "./packages";
import { onceInstalledPackages } from "./packages";
import { environmentIndex } from "../environmentIndex";
import { latexCompletionSource } from "./source";

const completionTheme = EditorView.theme({
  ".cm-tooltip-autocomplete, .cm-completionInfo": { direction: "ltr", textAlign: "left" },
  ".cm-completionInfo": {
    whiteSpace: "pre-wrap",
    fontFamily: "Consolas, 'Cascadia Mono', monospace",
    maxWidth: "360px",
  },
  ".cm-completionDetail": { marginLeft: "0.75em", opacity: "0.7", fontStyle: "normal" },
});

export function latexCompletion(
  checkPackages: (names: string[]) => Promise<string[]>,
  listFiles: () => Promise<string[]>,
): Extension {
  const installedPackages: () => Promise<InstalledPackages> = onceInstalledPackages(checkPackages);
  return [
    environmentIndex,
    autocompletion({
      override: [latexCompletionSource({ installedPackages, listFiles })],
      activateOnTyping: true,
      icons: false,
      maxRenderedOptions: 80,
    }),
    Prec.highest(keymap.of([{ key: "Tab", run: acceptCompletion }])),
    completionTheme,
  ];
}
