// Input taken in the order the person gave it. The window sees every key, pointer press and close
// request in that order, and the shell hands them to the page one at a time: each once the page is
// done with the one before (src/shell/input_queue.h). With each (after a key, before a press or
// release) it asks the page `taken(given)`, and this module answers: at once for a key or a click
// that started nothing, and for a click (or a key) that leaves what the editor shows or opens a
// dialog, only once what it opens is on screen. Keys typed meanwhile wait in the shell, and reach
// what opened as the real events they are: the file that opens gets them, a paste pastes.
//
// An action that leaves or opens something says so by running inside `leavingInOrder` from its very
// start, also when it first waits for something else (a search in the PDF, a folder chosen, a
// download): the keys typed after the click that started it wait for all of it. Actions inside
// others (opening a project opens its main file) simply nest. The answer about an event waits only
// for actions started since the page had it: one already under way was started by something the
// shell did not hand on (a test driver's click, a dialog that opens by itself), and keys typed
// meanwhile go where the focus is; typed where nothing takes them, they are not kept for what it
// opens.
//
// A key reaches the page before the shell's question about it (both travel the web view's one line
// to the page, the key first). A press or release travels on the web view's pointer line, which may
// still carry motion and lets keys pass it, so the shell asks about it before handing it on: the
// question names the event by its place and button, and the answer waits until the page has had
// it. The question is always there first, so only an event had while it waits can answer it: a
// press had earlier at the same place (one the shell never asked about, a test driver's made
// inside the web view, or one let go while the page did not answer) says nothing about this one.
//
// The page has a press or release when its pointer event comes (`pointerdown`, `pointerup`), which
// always comes, or its mouse event (`mousedown`, `mouseup`), which comes alone for a second button
// pressed while one is down; the mouse event that follows a pointer event in the same task is the
// same press. A control that cancels `pointerdown` (the sidebar's resizer) thereby keeps the mouse
// events away, not the pointer events. Two releases never come as events at all: the one after a
// context menu opened on the press (the menu takes the pointer) and the one that ends a drag (it
// drops); the menu's opening and the drag's start stand for them.
//
// No clock decides any order. The only clock is a bound for a question about a press that the page
// never gets: once the page has run for `pointerChecks` checks without it, it answers anyway, so a
// lost event can never hold the keys after it for ever. No control of the page should ever need it.

/** What the shell names when it asks: a key, or a press or release of pointer button `button`
 * (1 the first) at `x`, `y` of the page. */
export interface Given {
  kind: "key" | "press" | "release";
  x?: number;
  y?: number;
  button?: number;
}

interface PointerEvent_ {
  kind: "press" | "release";
  x: number;
  y: number;
  button: number;
  /** A release the page knows of without its event (a context menu's, a drag's): wherever it was. */
  anywhere?: boolean;
}

interface PointerQuestion {
  given: Given;
  /** The page has had the event named, when the actions had started `since` (called once its
   * handlers have run). */
  had: (since: number) => void;
}

/** A question about a press the page does not have yet: a check every `pointerCheckMs` while the
 * page runs; a check that comes far later than asked (a stalled page) does not count. */
const pointerChecks = 8;
const pointerCheckMs = 250;

const samePlace = (a: number, b: number | undefined) => b !== undefined && Math.abs(a - b) <= 1;

function names(given: Given, event: PointerEvent_) {
  if (given.kind !== event.kind || given.button !== event.button) return false;
  return event.anywhere === true || (samePlace(event.x, given.x) && samePlace(event.y, given.y));
}

const sameEvent = (a: PointerEvent_, b: PointerEvent_) =>
  a.kind === b.kind && a.button === b.button && a.x === b.x && a.y === b.y;

/**
 * The order of the input that reaches `page` (the window, or a part of it in tests); `fromPerson`
 * tells the person's own events (the browser's `isTrusted`) from those a script made, `now` is the
 * clock that tells a stalled page.
 */
export function createInputOrder(
  page: Pick<EventTarget, "addEventListener">,
  fromPerson: (event: Event) => boolean = (event) => event.isTrusted,
  now: () => number = () => performance.now(),
) {
  /** Actions that leave what the editor shows or open something, by the number of their start:
   * those under way, and those ended whose result is not on screen yet. */
  const pending = new Set<number>();
  /** How many actions have started: the number the next one gets. */
  let started = 0;
  const waiting: Array<{ since: number; resolve: () => void }> = [];
  /** Where the actions stood when the page had its last key (pressed or released). */
  let sinceLastKey = 0;
  /** Questions about presses and releases the page has not had yet, oldest first. */
  const questions: PointerQuestion[] = [];

  /** The pointer event of this task: the mouse event that follows it is the same press. */
  let pointerOfThisTask: PointerEvent_ | null = null;
  /** Buttons pressed whose release has not come. */
  const buttonsDown = new Set<number>();
  /** Releases had without their event before the shell asked about them, by button, with where
   * the actions stood then. */
  const releasedUnasked = new Map<number, number>();

  function had(event: PointerEvent_) {
    if (event.kind === "press") {
      buttonsDown.add(event.button);
      // A release without its event that was never asked about never will be: the shell asks in
      // order, and this press came after it.
      releasedUnasked.delete(event.button);
    } else {
      buttonsDown.delete(event.button);
    }
    const since = started;
    const asked = questions.findIndex((question) => names(question.given, event));
    if (asked < 0) {
      // None waits for it: an event the shell did not ask about, or a release without its event
      // whose question is still to come.
      if (event.anywhere) releasedUnasked.set(event.button, since);
      return;
    }
    // From the next task: its handlers have run then (a release's click too), and started what
    // they start.
    const [question] = questions.splice(asked, 1);
    setTimeout(() => question.had(since));
  }

  function onPointer(event: Event) {
    if (!fromPerson(event) || !(event instanceof MouseEvent)) return;
    const event_: PointerEvent_ = {
      kind: event.type.endsWith("down") ? "press" : "release",
      x: event.clientX,
      y: event.clientY,
      button: event.button + 1,
    };
    if (event.type.startsWith("pointer")) {
      pointerOfThisTask = event_;
      setTimeout(() => (pointerOfThisTask = null));
    } else if (pointerOfThisTask && sameEvent(pointerOfThisTask, event_)) {
      pointerOfThisTask = null;
      return;
    }
    had(event_);
  }
  for (const type of ["pointerdown", "pointerup", "mousedown", "mouseup"]) page.addEventListener(type, onPointer, true);

  /** A release that will never come as an event, since what the press began took the pointer. */
  function releaseWithoutEvent(event: Event) {
    if (!fromPerson(event) || !(event instanceof MouseEvent)) return;
    const button = event.button + 1;
    if (buttonsDown.has(button)) had({ kind: "release", x: event.clientX, y: event.clientY, button, anywhere: true });
  }
  // Last of all its listeners: a menu opens unless one of them kept it from opening.
  page.addEventListener("contextmenu", (event) => {
    if (!event.defaultPrevented) releaseWithoutEvent(event);
  });
  // The drag takes the pointer as it starts; its release comes to the page as the drop.
  page.addEventListener("dragstart", releaseWithoutEvent, true);

  function onKey(event: Event) {
    if (fromPerson(event)) sinceLastKey = started;
  }
  page.addEventListener("keydown", onKey, true);
  page.addEventListener("keyup", onKey, true);

  const holds = (since: number) => [...pending].some((action) => action >= since);

  /** Settles once every action started at `since` or later is over and what it opened shows; null
   * when that is now. Actions started before (by something other than the input asked about: a
   * test driver, a dialog that opens by itself) hold nothing: keys typed meanwhile go where the
   * focus is, and where nothing takes them they are not kept for what such an action opens. */
  function settledSince(since: number): Promise<void> | null {
    if (!holds(since)) return null;
    return new Promise((resolve) => waiting.push({ since, resolve }));
  }

  function shown(action: number) {
    pending.delete(action);
    for (const waiter of waiting.filter(({ since }) => !holds(since))) {
      waiting.splice(waiting.indexOf(waiter), 1);
      waiter.resolve();
    }
  }

  /** Settles once the page has had the press or release `given` names, asked about before it,
   * with where the actions stood when it had it. */
  function hadPointer(given: Given): Promise<number> {
    const asked = started;
    const releasedAt = given.kind === "release" && given.button !== undefined ? releasedUnasked.get(given.button) : undefined;
    if (releasedAt !== undefined) {
      releasedUnasked.delete(given.button!);
      return Promise.resolve(releasedAt);
    }
    return new Promise((resolve) => {
      let checksLeft = pointerChecks;
      let timer: ReturnType<typeof setTimeout>;
      let due = now() + pointerCheckMs;
      const question: PointerQuestion = {
        given,
        had(since) {
          clearTimeout(timer);
          resolve(since);
        },
      };
      const check = () => {
        const late = now() - due > pointerCheckMs;
        if (!late) checksLeft--;
        if (checksLeft === 0) {
          questions.splice(questions.indexOf(question), 1);
          console.warn(`The page never had the ${given.kind} it was asked about; it goes on without it.`);
          return resolve(asked);
        }
        due = now() + pointerCheckMs;
        timer = setTimeout(check, pointerCheckMs);
      };
      timer = setTimeout(check, pointerCheckMs);
      questions.push(question);
    });
  }

  /** The shell's question: settles (or answers null, at once) when the page is done with `given`
   * and what it started. */
  function taken(given: Given): Promise<void> | null {
    if (given.kind === "key") return settledSince(sinceLastKey);
    return hadPointer(given).then((since) => settledSince(since) ?? undefined);
  }

  /** Once what the last change of the state shows is on screen, with the editor's own effects
   * (it takes the focus when it shows another file). */
  function afterRender(then: () => void) {
    setTimeout(then);
  }

  /** An action that leaves what the editor shows or opens something starts: input given after what
   * started it waits until the answer is called and what it opened shows. */
  function startAction(): () => void {
    const action = started++;
    pending.add(action);
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      afterRender(() => shown(action));
    };
  }

  /** Runs `leave`, an action that leaves what the editor shows or opens something, from its start
   * to what it opens on screen (see `startAction`). */
  async function leavingInOrder<T>(leave: () => Promise<T>): Promise<T> {
    const end = startAction();
    try {
      return await leave();
    } finally {
      end();
    }
  }

  return { taken, startAction, leavingInOrder };
}

const inputOrder = createInputOrder(window);

export const { startAction, leavingInOrder } = inputOrder;

declare global {
  interface Window {
    /** What the shell calls after handing the page an input event (src/shell/gtk/input_order.cpp). */
    __VELLORA_INPUT__?: { taken(given: Given): Promise<void> | null };
  }
}

Object.defineProperty(window, "__VELLORA_INPUT__", {
  value: Object.freeze({ taken: inputOrder.taken }),
  writable: false,
  configurable: false,
});
