// The page's answers to the shell's "is the page done with this?": at once for input that started
// nothing, and for a click or key that leaves the open file or opens something only once what it
// opens shows, however long what it waits for takes; a press is answered for only once the page
// has had it, whichever of the two came first.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";
import { createInputOrder, type Given } from "./inputOrder";
import { ModalDialog } from "../components/ui/ModalDialog";

const persons = new WeakSet<Event>();

/** How far a stalled page's clock ran ahead of its timers. */
let stalledFor = 0;

function setUp() {
  const part = document.createElement("div");
  const button = document.createElement("button");
  part.append(button);
  document.body.append(part);
  stalledFor = 0;
  const order = createInputOrder(part, (event) => persons.has(event), () => performance.now() + stalledFor);
  const mouse = (type: string, at = { x: 10, y: 20 }, mark = true) => {
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: at.x, clientY: at.y, button: 0 });
    if (mark) persons.add(event);
    button.dispatchEvent(event);
  };
  /** The release of a click on the button; `onClick` runs as its handler. */
  const lift = (onClick: () => void = () => {}, at = { x: 10, y: 20 }, mark = true) => {
    button.addEventListener("click", onClick, { once: true });
    mouse("mouseup", at, mark);
    mouse("click", at, mark);
  };
  /** A whole click on the button. */
  const click = (onClick: () => void = () => {}, at = { x: 10, y: 20 }, mark = true) => {
    mouse("mousedown", at, mark);
    lift(onClick, at, mark);
  };
  /** The shell's question, and whether its answer has come. */
  const ask = (given: Given) => {
    const answer = order.taken(given);
    const state = { done: answer === null };
    void answer?.then(() => (state.done = true));
    return state;
  };
  return { part, order, mouse, lift, click, ask, remove: () => part.remove() };
}

const press = (at = { x: 10, y: 20 }): Given => ({ kind: "press", x: at.x, y: at.y, button: 1 });
const release = (at = { x: 10, y: 20 }): Given => ({ kind: "release", x: at.x, y: at.y, button: 1 });
const key: Given = { kind: "key" };

/** A step that settles when the test says so. */
function gate() {
  let open!: () => void;
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { open, opened };
}

let page: ReturnType<typeof setUp>;
beforeEach(() => {
  page = setUp();
});
afterEach(() => {
  vi.useRealTimers();
  page.remove();
});

describe("answers to the shell", () => {
  it("answers at once for keys and clicks that start nothing", () => {
    const { click, ask } = page;
    expect(ask(key).done).toBe(true);
    click();
    expect(ask(press()).done).toBe(true);
    expect(ask(release()).done).toBe(true);
  });

  it("answers for a click that leaves the file once what it opens shows, and for keys meanwhile after that", async () => {
    const { order, mouse, lift, ask } = page;
    const download = gate();
    const shown: string[] = [];
    mouse("mousedown");
    expect(ask(press()).done).toBe(true);
    lift(() => void order.leavingInOrder(async () => {
      await download.opened; // a search, a dialog or a download first
      await order.leavingInOrder(async () => void shown.push("other.tex")); // opening the file itself
    }));
    const clicked = ask(release());
    const typed = ask(key);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(clicked.done).toBe(false);
    expect(typed.done).toBe(false);
    download.open();
    await vi.waitFor(() => expect(clicked.done).toBe(true));
    expect(typed.done).toBe(true);
    expect(shown).toEqual(["other.tex"]);
  });

  it("answers for a press asked about before the page had it once the page has it, after what it started", async () => {
    const { order, click, ask } = page;
    const clicked = ask(release());
    const download = gate();
    expect(clicked.done).toBe(false);
    click(() => void order.leavingInOrder(() => download.opened));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(clicked.done).toBe(false); // had, and the action it started goes on
    download.open();
    await vi.waitFor(() => expect(clicked.done).toBe(true));
  });

  it("is not answered by a press somewhere else or one the shell did not hand on", async () => {
    const { click, ask } = page;
    const clicked = ask(release({ x: 300, y: 40 }));
    click(() => {}, { x: 10, y: 20 }); // a driver's click, the page's own
    click(() => {}, { x: 300, y: 40 }, false); // not the person's
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(clicked.done).toBe(false);
    click(() => {}, { x: 300.4, y: 40 });
    await vi.waitFor(() => expect(clicked.done).toBe(true));
  });

  it("answers for a press the page never has once the page has run a while, not while it stalls", async () => {
    vi.useFakeTimers();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { ask } = page;
    const lost = ask(press({ x: 1, y: 2 }));
    // A stalled page: its timers come far too late, and those checks do not count.
    for (let check = 0; check < 12; check++) {
      stalledFor += 5000;
      await vi.advanceTimersByTimeAsync(250);
    }
    expect(lost.done).toBe(false);
    await vi.advanceTimersByTimeAsync(8 * 250);
    expect(lost.done).toBe(true);
    expect(warn).toHaveBeenCalledOnce();
    warn.mockRestore();
  });

  it("answers for presses and releases the page has only as pointer events, each once", async () => {
    const { mouse, ask } = page;
    const at = { x: 40, y: 50 };
    // A control that cancels pointerdown: no mouse events follow.
    mouse("pointerdown", at);
    expect(ask(press(at)).done).toBe(true);
    const released = ask(release(at));
    expect(released.done).toBe(false);
    mouse("pointerup", at);
    await vi.waitFor(() => expect(released.done).toBe(true));
    // A plain click: the pointer event and its mouse event, in one task, are one press.
    mouse("pointerdown", at);
    mouse("mousedown", at);
    expect(ask(press(at)).done).toBe(true);
    const second = ask(press(at));
    expect(second.done).toBe(false);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(second.done).toBe(false);
    // A second button pressed while one is down comes as a mouse event alone.
    mouse("mousedown", at);
    await vi.waitFor(() => expect(second.done).toBe(true));
  });

  it("answers for the release of a press that opened a context menu or began a drag, which never comes", async () => {
    const { part, mouse, ask } = page;
    const at = { x: 60, y: 70 };
    const right = (kind: "press" | "release"): Given => ({ kind, x: at.x, y: at.y, button: 3 });
    const gesture = (type: string, button: number, prevent = false) => {
      const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: at.x, clientY: at.y, button });
      if (prevent) part.addEventListener(type, (e) => e.preventDefault(), { once: true, capture: true });
      persons.add(event);
      part.dispatchEvent(event);
    };
    // A menu opens: its release goes to the menu, wherever it is.
    gesture("mousedown", 2);
    expect(ask(right("press")).done).toBe(true);
    gesture("contextmenu", 2);
    expect(ask({ ...right("release"), x: 500, y: 5 }).done).toBe(true);
    // A menu kept from opening: the release comes as usual.
    gesture("mousedown", 2);
    gesture("contextmenu", 2, true);
    expect(ask(right("release")).done).toBe(false);
    // A drag of what was pressed: the release comes as the drop.
    mouse("mousedown", at);
    gesture("dragstart", 0);
    expect(ask({ kind: "release", x: 200, y: 300, button: 1 }).done).toBe(true);
  });

  it("forgets a release without its event that was never asked about once its button is pressed again", async () => {
    const { mouse, part, ask } = page;
    const at = { x: 80, y: 90 };
    mouse("mousedown", at);
    const drag = new MouseEvent("dragstart", { bubbles: true, clientX: at.x, clientY: at.y, button: 0 });
    persons.add(drag);
    part.dispatchEvent(drag);
    // The drop's release went to the drag, never to the shell; the next click's release is its own.
    mouse("mousedown", at);
    expect(ask(press(at)).done).toBe(true);
    const lifted = ask(release(at));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(lifted.done).toBe(false);
    mouse("mouseup", at);
    await vi.waitFor(() => expect(lifted.done).toBe(true));
  });

  it("a failed action ends its hold too", async () => {
    const { order, ask } = page;
    const failing = order.leavingInOrder(async () => {
      throw new Error("refused");
    });
    const typed = ask(key);
    await expect(failing).rejects.toThrow("refused");
    await vi.waitFor(() => expect(typed.done).toBe(true));
  });
});

describe("a dialog that opens", () => {
  it("holds what comes after the click that opened it until it shows", async () => {
    const taken = window.__VELLORA_INPUT__!.taken;
    const { rerender } = render(
      <ModalDialog open={false} onOpenChange={() => {}} className="">
        <input data-testid="name" />
      </ModalDialog>,
    );
    expect(taken(key)).toBeNull();
    rerender(
      <ModalDialog open onOpenChange={() => {}} className="">
        <input data-testid="name" />
      </ModalDialog>,
    );
    const answer = taken(key);
    expect(answer).not.toBeNull();
    await answer;
    expect(document.activeElement?.getAttribute("data-testid")).toBe("name");
  });
});
