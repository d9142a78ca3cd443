// Stand-in for the LaTeX source editor: a plain text area bound to the store.
import { FileCode } from "lucide-react";
import { useAppStore } from "../../store";

export function SourceEditor() {
  const currentFile = useAppStore((s) => s.currentFile);
  const fileContent = useAppStore((s) => s.fileContent);
  const updateContent = useAppStore((s) => s.updateContent);
  const settings = useAppStore((s) => s.settings);

  if (currentFile === null) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-2 text-sm text-muted-foreground">
        <FileCode size={28} strokeWidth={1.5} />
        Open a file from the Explorer
      </div>
    );
  }
  return (
    <textarea
      aria-label="Source"
      data-testid="source-editor"
      value={fileContent}
      onChange={(e) => updateContent(e.target.value)}
      spellCheck={false}
      dir="auto"
      wrap={settings.wordWrap ? "soft" : "off"}
      style={{ fontSize: settings.fontSize, tabSize: settings.tabSize }}
      className="selectable block h-full w-full resize-none bg-background px-4 py-3 font-mono leading-relaxed text-foreground outline-none"
    />
  );
}
