// The page's side of taking input in order: a click that leaves the open file waits for the keys
// typed before it that are still on their way, and keeps the keys typed after it for what opens.
// The shell's word on a press comes before the press; the person's events are marked as theirs.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createInputOrder } from "./inputOrder";

const persons = new WeakSet<Event>();

/** A part of the page with its own order, an editor with the focus and a button. */
function setUp() {
  const part = document.createElement("div");
  const editor = document.createElement("textarea");
  const button = document.createElement("button");
  part.append(editor, button);
  document.body.append(part);
  editor.focus();
  const order = createInputOrder(part, (event) => persons.has(event));
  /** What reached the document's listeners, in order: "target:key" for each key press let in. */
  const reached: string[] = [];
  document.addEventListener("keydown", (event) => {
    const where = event.target === editor ? "editor" : event.target === button ? "button" : "other";
    reached.push(`${where}:${event.key}${persons.has(event) ? "" : " (handed on)"}`);
  });
  const person = <T extends Event>(event: T) => (persons.add(event), event);
  /** A key pressed and released by the person, at what has the focus. */
  const key = (name: string) => {
    const target = document.activeElement ?? document.body;
    const down = person(new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true }));
    target.dispatchEvent(down);
    target.dispatchEvent(person(new KeyboardEvent("keyup", { key: name, bubbles: true, cancelable: true })));
    return down;
  };
  const mouse = (type: string) => {
    const event = person(new MouseEvent(type, { bubbles: true, cancelable: true }));
    button.dispatchEvent(event);
    return event;
  };
  /** A click on the button; `onClick` runs as its handler. */
  const click = (onClick: () => void) => {
    button.addEventListener("click", onClick, { once: true });
    const down = mouse("mousedown");
    mouse("mouseup");
    mouse("click");
    return down;
  };
  return { part, editor, button, order, reached, key, click, remove: () => part.remove() };
}

let page: ReturnType<typeof setUp>;
beforeEach(() => {
  page = setUp();
});
afterEach(() => {
  vi.useRealTimers();
  page.remove();
});

describe("keys around a click that leaves the open file", () => {
  it("lets in the keys typed before the click first, and hands those typed after it to what opens", async () => {
    const { order, editor, reached, key, click } = page;
    key("a");
    // The shell passed a, b and c (a press and a release each) before the press; only a is in.
    order.notePointerPress({ keys: 6 });
    let left: Promise<void> | null = null;
    const opened = document.createElement("input");
    const press = click(() => {
      left = order.leavingInOrder(async () => {
        reached.push("leave");
        editor.after(opened);
        opened.focus();
      });
    });
    expect(press.defaultPrevented).toBe(true); // the focus stays where b and c go
    expect(document.activeElement).toBe(editor);
    expect(key("b").defaultPrevented).toBe(false);
    expect(reached).toEqual(["editor:a", "editor:b"]);
    expect(key("c").defaultPrevented).toBe(false);
    // Typed after the click: kept back while the action goes on.
    expect(key("d").defaultPrevented).toBe(true);
    await left;
    await vi.waitFor(() => expect(reached).toContain("other:d (handed on)"));
    expect(reached).toEqual(["editor:a", "editor:b", "editor:c", "leave", "other:d (handed on)"]);
    // The hold is over: keys go on as usual.
    expect(key("e").defaultPrevented).toBe(false);
  });

  it("a click that starts nothing gives the keys typed after it back once it is over", async () => {
    const { order, reached, key, click, button } = page;
    order.notePointerPress({ keys: 0 });
    const press = click(() => button.focus());
    expect(press.defaultPrevented).toBe(false); // nothing on its way: the focus moves as usual
    expect(key("x").defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(reached).toEqual(["button:x (handed on)"]));
    expect(key("y").defaultPrevented).toBe(false);
  });

  it.each(["dragstart", "pointercancel"])("a press that ends in %s, with no release, gives the keys back", async (end) => {
    const { order, reached, key, button } = page;
    order.notePointerPress({ keys: 0 });
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    persons.add(press);
    button.dispatchEvent(press);
    expect(key("z").defaultPrevented).toBe(true);
    const ending = new Event(end, { bubbles: true });
    persons.add(ending);
    button.dispatchEvent(ending);
    await vi.waitFor(() => expect(reached).toEqual(["editor:z (handed on)"]));
    expect(key("w").defaultPrevented).toBe(false);
  });

  it("a click that overtook keys puts the focus where it was pressed once they are in", async () => {
    const { order, reached, key, click, editor, button } = page;
    order.notePointerPress({ keys: 2 });
    click(() => {});
    expect(document.activeElement).toBe(editor);
    key("k");
    await vi.waitFor(() => expect(document.activeElement).toBe(button));
    expect(reached).toEqual(["editor:k"]);
  });

  it("an action a key started keeps the keys typed while it goes on", async () => {
    const { order, reached, key, editor } = page;
    let finish!: () => void;
    const left = order.leavingInOrder(() => new Promise<void>((resolve) => (finish = resolve)));
    expect(key("q").defaultPrevented).toBe(true);
    expect(reached).toEqual([]);
    await vi.waitFor(() => expect(finish).toBeDefined());
    finish();
    await left;
    await vi.waitFor(() => expect(reached).toEqual(["editor:q (handed on)"]));
    expect(document.activeElement).toBe(editor);
  });

  it("keys that never come hold the action for a while only, and are not waited for again", async () => {
    vi.useFakeTimers();
    const { order, reached, click } = page;
    order.notePointerPress({ keys: 2 });
    let left: Promise<void> | null = null;
    click(() => void (left = order.leavingInOrder(async () => void reached.push("leave"))));
    await vi.advanceTimersByTimeAsync(1000);
    expect(reached).toEqual([]);
    await vi.advanceTimersByTimeAsync(2000);
    await left;
    expect(reached).toEqual(["leave"]);
    // The shell counts the two lost events on: the next click goes at once.
    order.notePointerPress({ keys: 2 });
    click(() => void order.leavingInOrder(async () => void reached.push("leave again")));
    await vi.advanceTimersByTimeAsync(0);
    expect(reached).toEqual(["leave", "leave again"]);
  });

  it("keys that reached the page past the shell (a driver's) do not make a click wait", async () => {
    const { order, reached, key, click } = page;
    key("m");
    key("n"); // four events the shell never passed
    order.notePointerPress({ keys: 0 });
    click(() => {});
    await vi.waitFor(() => expect(key("o").defaultPrevented).toBe(false));
    // The person types one key, which the shell passes; nothing else is on its way.
    order.notePointerPress({ keys: 4 });
    click(() => void order.leavingInOrder(async () => void reached.push("leave")));
    await vi.waitFor(() => expect(reached.at(-1)).toBe("leave"));
  });
});
