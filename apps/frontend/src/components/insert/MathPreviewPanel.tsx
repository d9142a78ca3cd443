// The "Math preview" tab: a scratch pad that draws and checks a formula before inserting it.
import { useEffect, useRef, useState } from "react";
import { collectPreambleMacros, type MacroMap } from "../../lib/latex";
import { mergeClasses } from "../../lib/utils";
import { getEditorView, getSelectedText, insertPlainText } from "../editor/editorBridge";
import { isMathPreviewEnabled, setMathPreviewEnabled } from "../editor/mathPreview";
import { checkMath, renderMath } from "../editor/mathRender";

// What was last typed here, kept for the page so that reopening the tab finds it again.
let scratchText = "\\int_0^1 x^2 \\,dx = \\frac{1}{3}";

/** The selected formula without its delimiters, or the scratch text when nothing is selected. */
export function initialMathText(selected: string): string {
  const text = selected.trim();
  if (text === "") return scratchText;
  return text
    .replace(/^\$\$?/, "")
    .replace(/\$\$?$/, "")
    .replace(/^\\\[/, "")
    .replace(/\\\]$/, "");
}

const insertions = [
  ["Insert $…$", (t: string) => `$${t}$`],
  ["Insert \\[…\\]", (t: string) => `\\[\n\t${t}\n\\]`],
  ["Insert equation", (t: string) => `\\begin{equation}\n\t${t}\n\\end{equation}`],
] as const;

export function MathPreviewPanel({ onDone }: { onDone: () => void }) {
  const [text, setText] = useState(() => initialMathText(getSelectedText()));
  const [display, setDisplay] = useState(true);
  const [live, setLive] = useState(isMathPreviewEnabled);
  const [macros] = useState<MacroMap>(() => {
    const view = getEditorView();
    return view === null ? {} : collectPreambleMacros(view.state.doc.toString());
  });
  const preview = useRef<HTMLDivElement>(null);

  useEffect(() => {
    scratchText = text;
    if (preview.current) renderMath(text === "" ? "\\phantom{x}" : text, preview.current, { display, macros });
  }, [text, display, macros]);

  const blank = text.trim() === "";
  const error = blank ? null : checkMath(text, macros);

  return (
    <div className="flex h-full min-h-0 flex-col gap-2 overflow-y-auto p-3 text-xs">
      <label htmlFor="math-scratch" className="font-medium">
        LaTeX math code
      </label>
      <textarea
        id="math-scratch"
        rows={4}
        dir="ltr"
        spellCheck={false}
        value={text}
        onChange={(e) => setText(e.target.value)}
        className="selectable shrink-0 resize-none rounded-md border bg-background p-2 font-mono text-[12px]"
      />
      <div className="flex shrink-0 items-center gap-2">
        <label className="flex items-center gap-1.5">
          <input type="checkbox" checked={display} onChange={(e) => setDisplay(e.target.checked)} />
          Display style
        </label>
        <span
          data-testid="math-status"
          className={mergeClasses("ml-auto text-[11px] font-medium", error !== null ? "text-red-600" : "text-green-600")}
        >
          {blank ? "" : error !== null ? "Error" : "OK"}
        </span>
      </div>
      <div
        ref={preview}
        dir="ltr"
        data-testid="math-scratch-preview"
        className="flex min-h-[110px] flex-1 items-center justify-center overflow-auto rounded-md border bg-white p-2 text-[17px] text-black"
      />
      {error !== null && (
        <div title={error} className="shrink-0 truncate text-[11px] text-red-600">
          {error}
        </div>
      )}
      <div data-testid="math-insert-row" className="flex shrink-0 flex-wrap items-center gap-2">
        <label className="flex items-center gap-1.5 text-[11px] text-muted-foreground">
          <input
            type="checkbox"
            checked={live}
            onChange={(e) => {
              setLive(e.target.checked);
              setMathPreviewEnabled(e.target.checked, getEditorView());
            }}
          />
          Live preview in the editor when the cursor is inside math
        </label>
        <div className="ml-auto flex gap-1.5">
          {insertions.map(([label, wrap], index) => (
            <button
              key={label}
              type="button"
              disabled={blank}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => {
                insertPlainText(wrap(text.trim()));
                onDone();
              }}
              className={mergeClasses(
                "rounded-md px-2.5 py-1 text-xs font-medium disabled:pointer-events-none disabled:opacity-40",
                index === 0 ? "bg-primary text-primary-foreground hover:bg-primary/90" : "border hover:bg-accent",
              )}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
