// The LaTeX source editor: one CodeMirror view bound to the store's current file.
import { useEffect, useRef } from "react";
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { FileText } from "lucide-react";
import { samePath, sameText, textOf, useAppStore } from "../../store";
import { showResultMarks } from "./diagnostics";
import { setEditorView } from "./editorBridge";
import { createEditorState, editorStateCache, reconfigure, type EditorConfig } from "./editorState";

function stateFor(path: string, text: string, config: EditorConfig) {
  return editorStateCache.take(path, text, () => createEditorState(path, text, config, (doc) => useAppStore.getState().updateContent(doc)));
}

/** The line to reveal, clamped into the document. */
export function clampLine(line: number, lineCount: number): number {
  return Math.min(Math.max(1, Math.floor(line)), lineCount);
}

export function SourceEditor() {
  const currentFile = useAppStore((s) => s.currentFile);
  if (currentFile === null) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-2 text-sm text-muted-foreground">
        <FileText size={36} strokeWidth={1.5} style={{ opacity: 0.4 }} />
        Select a file from the explorer to start editing
      </div>
    );
  }
  return <EditorPane path={currentFile} />;
}

function EditorPane({ path }: { path: string }) {
  const fileContent = useAppStore((s) => s.fileContent);
  const { fontSize, tabSize, wordWrap, showLineNumbers, theme } = useAppStore((s) => s.settings);
  const reveal = useAppStore((s) => s.reveal);
  const compileResult = useAppStore((s) => s.compileResult);
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const viewPath = useRef(path);

  const config: EditorConfig = { fontSize, tabSize, wordWrap, showLineNumbers, theme };
  const configRef = useRef(config);
  configRef.current = config;

  // Create the view once; keep its state for the file when the pane goes away.
  useEffect(() => {
    const initialPath = viewPath.current;
    const text = textOf(useAppStore.getState().fileContent);
    const created = new EditorView({ state: stateFor(initialPath, text, configRef.current), parent: host.current! });
    view.current = created;
    setEditorView(created);
    created.dispatch({ effects: reconfigure(initialPath, configRef.current) });
    created.focus();
    return () => {
      editorStateCache.store(viewPath.current, created.state);
      setEditorView(null);
      created.destroy();
      view.current = null;
    };
  }, []);

  // Another file, or the same file's text replaced from outside.
  useEffect(() => {
    const v = view.current;
    if (v === null) return;
    if (viewPath.current !== path) {
      editorStateCache.store(viewPath.current, v.state);
      viewPath.current = path;
      v.setState(stateFor(path, textOf(fileContent), configRef.current));
      v.dispatch({ effects: reconfigure(path, configRef.current) });
      v.focus();
      return;
    }
    // The editor's own document, handed to the store at its last change: nothing to do.
    // A text that differs only in its line ends is the one already shown (the editor writes
    // every line end as LF), and replacing it would add a change to the undo history.
    const doc = v.state.doc;
    if (sameText(fileContent, doc)) return;
    const text = textOf(fileContent);
    v.dispatch({ changes: { from: 0, to: doc.length, insert: text } });
  }, [path, fileContent]);

  // Marks for the last compilation's complaints about this file; runs after a file switch above.
  useEffect(() => {
    view.current?.dispatch({ effects: showResultMarks.of({ result: compileResult, path }) });
  }, [compileResult, path]);

  // Settings changed: restyle in place, keeping document, selection and history.
  useEffect(() => {
    view.current?.dispatch({ effects: reconfigure(viewPath.current, configRef.current) });
  }, [fontSize, tabSize, wordWrap, showLineNumbers, theme]);

  // Jump to a line another part asked for.
  useEffect(() => {
    const v = view.current;
    if (v === null || reveal === null || !samePath(reveal.path, viewPath.current)) return;
    const doc = v.state.doc;
    const line = doc.line(clampLine(reveal.line, doc.lines));
    v.dispatch({
      selection: EditorSelection.single(line.from, line.to),
      effects: EditorView.scrollIntoView(line.from, { y: "center" }),
    });
    v.focus();
    useAppStore.getState().clearReveal();
  }, [reveal, path]);

  return <div ref={host} data-testid="source-editor" className="selectable h-full min-h-0 overflow-hidden" />;
}
