// What is open at a position of the editor's document, without reading the document from its
// start at every keystroke: the environment scan's state is kept at the start of every 256th
// line, an edit forgets only the states after it, so a question reads at most 256 lines.
import { StateField, type EditorState, type Text } from "@codemirror/state";
import {
  analyzeContext,
  contextFrom,
  documentStart,
  findCommentStart,
  maskComments,
  scanEnvironments,
  scanMaskedEnvironments,
  type EnvironmentScan,
  type LatexContext,
} from "../../lib/latex/analysis";
import { paragraphReach } from "./mathPreviewRegion";

const stride = 256;

/** The scan of the text before `pos`, a line start. */
interface Checkpoint {
  pos: number;
  scan: EnvironmentScan;
}

interface DocumentStart {
  /** The backslash of the first `\begin{document}`, -1 when there is none. */
  at: number;
  /** Where that match ends: edits after it keep the answer. */
  end: number;
}

/** One per document version. Checkpoints and the document start are filled in as questions come. */
class EnvironmentIndex {
  constructor(
    readonly checkpoints: Checkpoint[],
    public documentStart: DocumentStart | null,
  ) {}
}

const documentTop: Checkpoint = { pos: 0, scan: { stack: [], verbatim: null } };

export const environmentIndex = StateField.define<EnvironmentIndex>({
  create: () => new EnvironmentIndex([documentTop], null),
  update(index, tr) {
    if (!tr.docChanged) return index;
    let first = Infinity;
    tr.changes.iterChangedRanges((fromA) => (first = Math.min(first, fromA)));
    // A checkpoint describes the text before it, which an edit at or after it leaves alone.
    const kept = index.checkpoints.filter((checkpoint) => checkpoint.pos <= first);
    const start = index.documentStart !== null && index.documentStart.end <= first ? index.documentStart : null;
    return new EnvironmentIndex(kept, start);
  },
});

/**
 * Where a scan that stopped at the line start `pos` goes on: a `\begin` or `\end` at the end of
 * an earlier line may take its braced name from a later one, so it is read again whole.
 */
function resumeAt(doc: Text, pos: number): number {
  for (let line = pos > 0 ? doc.lineAt(pos - 1) : null; line !== null; line = line.from > 0 ? doc.lineAt(line.from - 1) : null) {
    const masked = maskComments(line.text);
    if (masked.trim() === "") continue;
    const tail = /\\(?:begin|end)\s*$/.exec(masked);
    return tail === null ? pos : line.from + tail.index;
  }
  return pos;
}

function scanFrom(doc: Text, checkpoint: Checkpoint, to: number): EnvironmentScan {
  const resume = resumeAt(doc, checkpoint.pos);
  const textStart = doc.lineAt(resume).from;
  const masked = maskComments(doc.sliceString(textStart, to));
  return scanMaskedEnvironments(masked, checkpoint.scan, textStart, resume - textStart);
}

/** The environments open at `pos` and the verbatim block it is in, as a scan of the text before it finds them. */
export function environmentsAt(state: EditorState, pos: number): EnvironmentScan {
  const index = state.field(environmentIndex, false);
  const doc = state.doc;
  if (index === undefined) return scanEnvironments(doc.sliceString(0, pos));
  const { checkpoints } = index;
  let low = 0;
  let high = checkpoints.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (checkpoints[middle].pos <= pos) low = middle;
    else high = middle - 1;
  }
  let checkpoint = checkpoints[low];
  // Far beyond the last checkpoint: lay down the ones in between first.
  const line = doc.lineAt(pos).number;
  while (checkpoint === checkpoints[checkpoints.length - 1] && doc.lineAt(checkpoint.pos).number + stride <= line) {
    const next = doc.line(doc.lineAt(checkpoint.pos).number + stride).from;
    checkpoint = { pos: next, scan: scanFrom(doc, checkpoint, next) };
    checkpoints.push(checkpoint);
  }
  return scanFrom(doc, checkpoint, pos);
}

/** The first `\begin{document}` outside comments, -1 when there is none. */
function firstDocumentStart(state: EditorState, index: EnvironmentIndex): number {
  if (index.documentStart === null) {
    const masked = maskComments(state.doc.toString());
    const at = documentStart(masked);
    // With none, any edit may add one.
    index.documentStart = { at, end: at < 0 ? Infinity : masked.indexOf("}", at) + 1 };
  }
  return index.documentStart.at;
}

/** The text of the paragraph before `pos`: from the start of the last blank line before it, at
 * most `paragraphReach` lines back (a document without blank lines is not read whole per key). */
function paragraphBefore(doc: Text, pos: number): string {
  const here = doc.lineAt(pos);
  const first = Math.max(1, here.number - paragraphReach);
  let from = doc.line(first).from;
  for (let line = here; line.number > first; line = doc.line(line.number - 1)) {
    if (line.text === "" || line.text === "\r") {
      from = line.from;
      break;
    }
  }
  return doc.sliceString(from, pos);
}

/** What the writer is in at `pos`: comment, environments, math, list, table, preamble or body. */
export function latexContextAt(state: EditorState, pos: number): LatexContext {
  const index = state.field(environmentIndex, false);
  if (index === undefined) return analyzeContext(state.doc.toString(), pos);
  const line = state.doc.lineAt(pos);
  const inComment = findCommentStart(line.text.slice(0, pos - line.from)) >= 0;
  const scan = environmentsAt(state, pos);
  const start = firstDocumentStart(state, index);
  const region = start < 0 ? "unknown" : pos <= start ? "preamble" : "body";
  return contextFrom(scan, maskComments(paragraphBefore(state.doc, pos)), inComment, region);
}
