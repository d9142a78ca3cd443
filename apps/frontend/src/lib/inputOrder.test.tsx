// The page's answers to the shell's "is the page done with this?": at once for input that started
// nothing, and for a click or key that leaves the open file or opens something only once what it
// opens shows, however long what it waits for takes; a press, asked about before the page has it,
// is answered for only once the page has had it, and never by a press had before the question.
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
  /** A key pressed on the button; `onKey` runs as its handler. */
  const typeKey = (onKey: () => void = () => {}) => {
    button.addEventListener("keydown", onKey, { once: true });
    const event = new KeyboardEvent("keydown", { bubbles: true, key: "a" });
    persons.add(event);
    button.dispatchEvent(event);
  };
  /** The shell's question, and whether its answer has come. */
  const ask = (given: Given) => {
    const answer = order.taken(given);
    const state = { done: answer === null };
    void answer?.then(() => (state.done = true));
    return state;
  };
  return { part, order, mouse, lift, click, typeKey, ask, remove: () => part.remove() };
}

const press = (at = { x: 10, y: 20 }): Given => ({ kind: "press", x: at.x, y: at.y, button: 1 });
const release = (at = { x: 10, y: 20 }): Given => ({ kind: "release", x: at.x, y: at.y, button: 1 });
const key: Given = { kind: "key" };

/** The answer comes (soon). */
const settles = (answer: { done: boolean }) => vi.waitFor(() => expect(answer.done).toBe(true));
/** The answer has not come a while later. */
async function stillWaits(answer: { done: boolean }) {
  await new Promise((resolve) => setTimeout(resolve, 20));
  expect(answer.done).toBe(false);
}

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
  it("answers at once for keys, and for clicks that start nothing once the page has had them", async () => {
    const { click, ask } = page;
    expect(ask(key).done).toBe(true);
    const pressed = ask(press());
    const released = ask(release());
    click();
    await vi.waitFor(() => expect(pressed.done && released.done).toBe(true));
  });

  it("answers for a click that leaves the file once what it opens shows, and for keys meanwhile after that", async () => {
    const { order, mouse, lift, ask } = page;
    const download = gate();
    const shown: string[] = [];
    const pressed = ask(press());
    mouse("mousedown");
    await vi.waitFor(() => expect(pressed.done).toBe(true));
    const clicked = ask(release());
    lift(() => void order.leavingInOrder(async () => {
      await download.opened; // a search, a dialog or a download first
      await order.leavingInOrder(async () => void shown.push("other.tex")); // opening the file itself
    }));
    const typed = ask(key);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(clicked.done).toBe(false);
    expect(typed.done).toBe(false);
    download.open();
    await vi.waitFor(() => expect(clicked.done).toBe(true));
    expect(typed.done).toBe(true);
    expect(shown).toEqual(["other.tex"]);
  });

  it("answers for a press once the page has it, after what it started", async () => {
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

  // The shell asks about a press or release before it hands it on: one the page had before the
  // question, at the same place (a test driver's, one whose question the page gave up on, one let
  // go while the page did not answer), is not the one asked about. Taken for it, keys typed after
  // the click would reach the page before the click itself.
  it.each([
    ["press", press()],
    ["release", release()],
  ])("is not answered for a %s by one at the same place the page had before the question", async (_, given) => {
    const { click, ask } = page;
    click(); // before the question: the driver's
    const asked = ask(given);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(asked.done).toBe(false);
    click(); // the one asked about
    await vi.waitFor(() => expect(asked.done).toBe(true));
  });

  it("holds what comes after a key that leaves the file until what it opens shows", async () => {
    const { order, typeKey, ask } = page;
    const opened = gate();
    typeKey(() => void order.leavingInOrder(() => opened.opened));
    const typed = ask(key);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(typed.done).toBe(false);
    opened.open();
    await vi.waitFor(() => expect(typed.done).toBe(true));
  });

  // What no input asked about started (a test driver's click that opens a project, a dialog that
  // opens by itself) holds nothing: keys typed meanwhile go where the focus is, and typed where
  // nothing takes them they are not kept for the file it opens.
  it("holds no input for an action that was under way before it came", async () => {
    const { order, click, typeKey, ask } = page;
    const opened = gate();
    void order.leavingInOrder(() => opened.opened);
    typeKey();
    expect(ask(key).done).toBe(true);
    const pressed = ask(press());
    const released = ask(release());
    click();
    await vi.waitFor(() => expect(pressed.done && released.done).toBe(true));
    opened.open();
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
    const pressed = ask(press(at));
    mouse("pointerdown", at);
    await settles(pressed);
    const released = ask(release(at));
    await stillWaits(released);
    mouse("pointerup", at);
    await settles(released);
    // A plain click: the pointer event and its mouse event, in one task, are one press.
    const plain = ask(press(at));
    mouse("pointerdown", at);
    mouse("mousedown", at);
    await settles(plain);
    const second = ask(press(at));
    await stillWaits(second);
    // A second button pressed while one is down comes as a mouse event alone.
    mouse("mousedown", at);
    await settles(second);
  });

  it("answers for the release of a press that opened a context menu or began a drag, which never comes", async () => {
    const { part, ask } = page;
    const at = { x: 60, y: 70 };
    const right = (kind: "press" | "release"): Given => ({ kind, x: at.x, y: at.y, button: 3 });
    const gesture = (type: string, button: number, prevent = false) => {
      const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: at.x, clientY: at.y, button });
      if (prevent) part.addEventListener(type, (e) => e.preventDefault(), { once: true, capture: true });
      persons.add(event);
      part.dispatchEvent(event);
    };
    const pressedWith = async (given: Given, type: string, button: number) => {
      const pressed = ask(given);
      gesture(type, button);
      await settles(pressed);
    };
    // A menu opens: its release goes to the menu, wherever it is.
    await pressedWith(right("press"), "mousedown", 2);
    gesture("contextmenu", 2);
    await settles(ask({ ...right("release"), x: 500, y: 5 }));
    // A menu kept from opening: the release comes as usual.
    await pressedWith(right("press"), "mousedown", 2);
    gesture("contextmenu", 2, true);
    const kept = ask(right("release"));
    await stillWaits(kept);
    gesture("mouseup", 2);
    await settles(kept);
    // A drag of what was pressed: the release comes as the drop, asked about before or after the
    // drag began.
    await pressedWith(press(at), "mousedown", 0);
    gesture("dragstart", 0);
    await settles(ask({ kind: "release", x: 200, y: 300, button: 1 }));
    await pressedWith(press(at), "mousedown", 0);
    const dropped = ask({ kind: "release", x: 200, y: 300, button: 1 });
    gesture("dragstart", 0);
    await settles(dropped);
  });

  it("forgets a release without its event that was never asked about once its button is pressed again", async () => {
    const { mouse, part, ask } = page;
    const at = { x: 80, y: 90 };
    mouse("mousedown", at);
    const drag = new MouseEvent("dragstart", { bubbles: true, clientX: at.x, clientY: at.y, button: 0 });
    persons.add(drag);
    part.dispatchEvent(drag);
    // The drop's release went to the drag, never to the shell; the next click's release is its own.
    const pressed = ask(press(at));
    mouse("mousedown", at);
    await vi.waitFor(() => expect(pressed.done).toBe(true));
    const lifted = ask(release(at));
    await stillWaits(lifted);
    mouse("mouseup", at);
    await settles(lifted);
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
