// A text that may mix right-to-left and left-to-right words, shown in the direction most of it
// reads in, with the words of the other direction isolated so that neither scrambles the other.
import { directionRuns, mainDirection } from "../../lib/bidi";

export function MixedDirectionText({ text, className }: { text: string; className?: string }) {
  return (
    <span dir={mainDirection(text)} className={className}>
      {directionRuns(text).map((run, i) =>
        run.rtl ? (
          <bdi key={i} dir="rtl">
            {run.text}
          </bdi>
        ) : (
          run.text
        ),
      )}
    </span>
  );
}
