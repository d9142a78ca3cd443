import { describe, expect, it } from "vitest";
import { result, root } from "../../test/fixtures";
import { lineNow, markLines, publishMarkLines, subscribeMarkLines } from "./markLines";

const main = `${root}/main.tex`;

describe("the line a problem is on now", () => {
  const current = result();
  const older = result();
  publishMarkLines(main, { result: current, moved: new Map([[5, 7]]) });
  publishMarkLines(`${root}/old.tex`, { result: older, moved: new Map([[5, 9]]) });

  it.each([
    ["a moved mark of the open result", { file: main, line: 5 }, 7],
    ["the same file spelled otherwise", { file: `${root}/./main.tex`, line: 5 }, 7],
    ["a mark that has not moved", { file: main, line: 6 }, 6],
    ["marks made for an earlier result", { file: `${root}/old.tex`, line: 5 }, 5],
    ["a file without marks", { file: `${root}/other.tex`, line: 5 }, 5],
    ["a problem without a file", { file: null, line: 5 }, 5],
    ["a problem without a line", { file: main, line: null }, null],
  ])("%s", (_, d, expected) => {
    expect(lineNow(d, current, markLines())).toBe(expected);
  });

  it("tells listeners only of real changes", () => {
    let heard = 0;
    const stop = subscribeMarkLines(() => heard++);
    publishMarkLines(main, { result: current, moved: new Map([[5, 7]]) });
    expect(heard).toBe(0);
    const before = markLines();
    publishMarkLines(main, { result: current, moved: new Map([[5, 8]]) });
    expect([heard, markLines() === before, lineNow({ file: main, line: 5 }, current, markLines())]).toEqual([1, false, 8]);
    stop();
  });
});
