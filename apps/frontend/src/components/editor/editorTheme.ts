// The editor's look, drawn from the interface's theme colour variables.
import { EditorView } from "@codemirror/view";
import type { Extension } from "@codemirror/state";

export function editorTheme(fontSize: number, dark: boolean): Extension {
  return EditorView.theme(
    {
      "&": {
        height: "100%",
        fontSize: `${fontSize}px`,
        backgroundColor: "hsl(var(--background))",
        color: "hsl(var(--foreground))",
        // The same for the editor as a whole: a completion list or math preview that appears,
        // changes or goes away is laid out and repainted inside the editor instead of with the
        // whole window (the pane sets the editor's size, so containing it changes nothing).
        contain: "size layout",
      },
      ".cm-scroller": {
        fontFamily: "Consolas, 'Cascadia Mono', 'DejaVu Sans Mono', 'Noto Sans Arabic', 'Amiri', monospace",
        lineHeight: "1.6",
        // The pane gives the editor its size, never its text: with that said, an edit lays out
        // and repaints the lines it touched instead of the whole pane at every keystroke.
        contain: "size layout",
      },
      ".cm-gutters": {
        backgroundColor: "hsl(var(--card))",
        color: "hsl(var(--muted-foreground))",
        borderRight: "1px solid hsl(var(--border))",
      },
      ".cm-activeLine": { backgroundColor: dark ? "#ffffff0a" : "#0000000a" },
      ".cm-activeLineGutter": { backgroundColor: "transparent", color: "hsl(var(--foreground))" },
      "&.cm-focused .cm-cursor": { borderLeftColor: "hsl(var(--foreground))" },
      "& .cm-selectionBackground, &.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground": {
        backgroundColor: dark ? "#3b82f666" : "#3b82f640",
      },
      ".cm-panels": { backgroundColor: "hsl(var(--card))", color: "hsl(var(--foreground))" },
    },
    { dark },
  );
}
