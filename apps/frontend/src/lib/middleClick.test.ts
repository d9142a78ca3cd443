// The paste a middle click starts never reaches the editor, nor does the web view paste; any other
// paste (Ctrl+V, a menu's Paste after a left or right press) goes on as ever.
import { describe, expect, it } from "vitest";
import { keepMiddleClickFromPasting } from "./middleClick";

function setUp() {
  const page = document.createElement("div");
  const editor = document.createElement("div");
  page.append(editor);
  document.body.append(page);
  keepMiddleClickFromPasting(page);
  const pasted: string[] = [];
  editor.addEventListener("paste", () => pasted.push("pasted"));
  const press = (button: number) => editor.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button }));
  const key = () => editor.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, key: "Control" }));
  /** A paste event; true when nothing cancelled it. */
  const paste = () => editor.dispatchEvent(new Event("paste", { bubbles: true, cancelable: true }));
  return { pasted, press, key, paste, remove: () => page.remove() };
}

describe("a middle click", () => {
  it.each([
    { name: "the paste after a middle click, its release between", steps: ["middle", "release"], cancelled: true },
    { name: "a paste after a left press", steps: ["left"], cancelled: false },
    { name: "a paste after a right press (a menu's Paste)", steps: ["middle", "right"], cancelled: false },
    { name: "a paste after a key (Ctrl+V) typed after a middle click", steps: ["middle", "key"], cancelled: false },
  ])("$name", ({ steps, cancelled }) => {
    const page = setUp();
    for (const step of steps) {
      if (step === "key") page.key();
      else if (step !== "release") page.press({ left: 0, middle: 1, right: 2 }[step]!);
    }
    expect(page.paste()).toBe(!cancelled);
    expect(page.pasted).toEqual(cancelled ? [] : ["pasted"]);
    // Only one paste: the next one is another's.
    expect(page.paste()).toBe(true);
    page.remove();
  });
});
