// Sorting the keys that reach a held page into those pressed before the close request and after.
import { describe, expect, it } from "vitest";
import { sortKeys, type KeysBefore } from "./keysBefore";

// The page's clock starts at this wall-clock time; stamps below are page times.
const origin = 1_797_304_401_787.4;
const burstAt = (pageTime: number, keys: number): KeysBefore => ({ keysFrom: origin + pageTime, keys });

describe("keys reaching a page held for a close request", () => {
  it.each([
    {
      name: "a word typed just before the request, none of it in yet, then keys typed after it",
      before: burstAt(1000.3, 6),
      seen: [200, 260],
      arriving: [1000, 1000, 1004, 1005, 1009, 1013, 1013, 1020, 1400],
      letIn: [true, true, true, true, true, true, false, false, false],
    },
    {
      name: "part of the burst in already; keys typed after it in the same millisecond",
      before: burstAt(500.9, 4),
      seen: [100, 500, 501],
      arriving: [501, 501, 501, 501],
      letIn: [true, true, false, false],
    },
    {
      name: "keys stamped before the burst still on their way",
      before: burstAt(800, 2),
      seen: [],
      arriving: [300, 420, 799, 806, 900],
      letIn: [true, true, true, true, false],
    },
    {
      name: "every key in before the request",
      before: burstAt(300, 2),
      seen: [100, 300, 302],
      arriving: [1200],
      letIn: [false],
    },
    { name: "no key passed to the page at all", before: null, seen: [100], arriving: [400], letIn: [false] },
  ])("$name", ({ before, seen, arriving, letIn }) => {
    const sorting = sortKeys(before, seen, origin);
    expect(arriving.map((stamp) => sorting.cameBefore(stamp))).toEqual(letIn);
    expect(sorting.awaited()).toBe(0);
  });

  it("counts the burst's keys still awaited", () => {
    const sorting = sortKeys(burstAt(1000, 3), [999], origin);
    expect(sorting.awaited()).toBe(2);
    sorting.cameBefore(400); // an earlier key: the burst is still to come
    expect(sorting.awaited()).toBe(2);
    sorting.cameBefore(1002);
    expect(sorting.awaited()).toBe(1);
  });
});
