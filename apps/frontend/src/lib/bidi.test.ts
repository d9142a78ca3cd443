import { describe, expect, it } from "vitest";
import { directionRuns, mainDirection } from "./bidi";

describe("texts that mix directions", () => {
  it.each<[string, "ltr" | "rtl", [string, boolean][]]>([
    [
      "مذكرة تقنية: header, lesson info box and a stages / progress / notes / duration table across pages.",
      "ltr",
      [
        ["مذكرة تقنية", true],
        [": header, lesson info box and a stages / progress / notes / duration table across pages.", false],
      ],
    ],
    ["A thesis in English with عربي and עברית words.", "ltr", [["A thesis in English with ", false], ["عربي", true], [" and ", false], ["עברית", true], [" words.", false]]],
    ["مذكرة عربية كاملة مع كلمة LaTeX واحدة.", "rtl", [["مذكرة عربية كاملة مع كلمة LaTeX واحدة.", false]]],
    ["Plain English.", "ltr", [["Plain English.", false]]],
    ["", "ltr", [["", false]]],
    ["12, 34.", "ltr", [["12, 34.", false]]],
  ])("%s", (text, direction, runs) => {
    expect(mainDirection(text)).toBe(direction);
    expect(directionRuns(text).map((run) => [run.text, run.rtl])).toEqual(runs);
    expect(directionRuns(text).map((run) => run.text).join("")).toBe(text);
  });
});
