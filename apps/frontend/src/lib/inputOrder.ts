// Input taken in the order the person gave it. The web view hands the page one key at a time, each
// once the page is done with the one before, while a pointer press and a close request travel on
// their own: on a busy page a click on Home or on another file would overtake keys typed before it,
// and the save-and-leave it starts would leave them behind or carry them into the next file. The
// shell tells the page, for every press and close request, which keys it passed before it
// (keysBefore.ts).
//
// A hold sorts the keys that reach the page: those that came before are let in, to wherever they
// were going; later ones are kept back. A press starts a hold, and so does an action that leaves
// what the editor shows (`holdForLeaving`): the action waits until the keys before it are in, and
// the keys typed after it are kept until the new file is on screen, then handed to it in their
// order. A press that starts no such action gives its kept keys back once its click is over. A
// close request's hold swallows later keys instead (closingHold.ts): the window is going.
//
// One hold sorts at a time; a hold that starts hands on what the one before it kept. The key
// events a hold lets in or keeps are the person's (`isTrusted`): those a script makes, the kept
// keys handed on among them, pass a kept order untouched.
import { countKeys, sortKeys, type KeySorting, type KeysBefore } from "./keysBefore";

/** What the shell tells the page of a pointer press, before the press itself: how many key events
 * it passed to the page before it. */
export interface PointerPress {
  keys: number;
}

export const pointerPressedEvent = "window://pointer-pressed";

/** A key named before that never comes (the page lost it) holds for this many checks after the
 * last key that came, a check every `keyCheckMs` while the page runs. A page that stalls (a loaded
 * machine) misses checks rather than running them late, so a stall never counts as keys that
 * stopped coming. */
const keyChecks = 8;
const keyCheckMs = 250;
/** The stamps of the last keys the page had, presses and releases: more than the shell names. */
const recentLimit = 1024;

/** What a press would have put the focus on. */
const focusable = "button, a[href], input, select, textarea, [tabindex], [contenteditable]";

const sortedEvents = ["keydown", "keypress", "keyup", "beforeinput", "paste", "drop"] as const;

/** A key kept back, to be handed on as it was pressed. */
export interface KeptKey {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

export interface Hold {
  /** Settles once the keys that came before are in. */
  caughtUp: Promise<void>;
  /** Ends the hold; the keys kept back are handed to what has the focus now (none when the hold
   * swallows them). */
  release(): void;
}

interface Sorter {
  keys: KeySorting;
  /** Later keys are kept to be handed on; otherwise they are swallowed. */
  keeps: boolean;
  kept: KeptKey[];
  /** The last key event was let in: what it brings (its key press, its input) comes in too. */
  lettingIn: boolean;
  /** Some key was let in. */
  letAnyIn: boolean;
  /** After each key from the keyboard. */
  onKey: () => void;
}

interface HoldOptions {
  /** Runs once the keys before are in. */
  onCaughtUp?: () => void;
  /** Runs when keys before stopped coming: how many never came. */
  onGaveUp?: (missing: number) => void;
}

interface PressHold {
  hold: Hold;
  /** Leaving actions that joined it and have not ended. */
  joined: number;
  /** Its click is over (the release's events have run). */
  clickOver: boolean;
  /** The element pressed, when the press kept the focus where the keys before it go, and the
   * element that had it: the focus moves on once they are in, unless something else moved it. */
  focusLater: { pressed: HTMLElement | null; focused: Element } | null;
  caughtUp: boolean;
}

function keptKey({ key, code, ctrlKey, altKey, shiftKey, metaKey }: KeyboardEvent): KeptKey {
  return { key, code, ctrlKey, altKey, shiftKey, metaKey };
}

/** Hands kept keys to what has the focus, as its keys: a key the page handles (the editor's
 * Backspace, Enter, its shortcuts) goes to its handlers, a character that none takes is typed. */
export function handOn(keys: readonly KeptKey[]) {
  for (const key of keys) {
    const target = document.activeElement ?? document.body;
    const init = { ...key, bubbles: true, cancelable: true, composed: true };
    const typed = target.dispatchEvent(new KeyboardEvent("keydown", init));
    if (typed && isCharacter(key)) document.execCommand?.("insertText", false, key.key);
    target.dispatchEvent(new KeyboardEvent("keyup", init));
  }
}

function isCharacter({ key, ctrlKey, altKey, metaKey }: KeptKey) {
  return [...key].length === 1 && !ctrlKey && !altKey && !metaKey;
}

/**
 * The order of the input that reaches `page` (the window, or a part of it); `fromPerson` tells the
 * person's own events (the browser's `isTrusted`) from those a script made.
 */
export function createInputOrder(
  page: Pick<EventTarget, "addEventListener">,
  fromPerson: (event: Event) => boolean = (event) => event.isTrusted,
) {
  const recentStamps: number[] = [];
  /** Key events from the keyboard the page has had. */
  let keysHad = 0;
  /** How many more key events the page has had than the shell passed, as far as is known: fewer
   * when some never came (a page that lost them), more when some came another way (a driver). */
  let keysSkew = 0;
  /** The shell's word on presses whose events have not come yet, oldest first. */
  const pressesComing: PointerPress[] = [];
  let sorter: Sorter | null = null;

  function onKeyInput(event: Event) {
    const key = event instanceof KeyboardEvent && (event.type === "keydown" || event.type === "keyup");
    if (key && fromPerson(event)) {
      keysHad++;
      recentStamps.push(event.timeStamp);
      if (recentStamps.length > recentLimit) recentStamps.shift();
    }
    const held = sorter;
    // A script's own keys (kept keys handed on, a test's) are none of the person's: a closing
    // window swallows them, a kept order has nothing to say about them.
    if (!held || (held.keeps && !fromPerson(event))) return;
    if (key) {
      held.lettingIn = fromPerson(event) && held.keys.cameBefore(event.timeStamp);
      held.letAnyIn ||= held.lettingIn;
      if (fromPerson(event)) held.onKey();
      if (!held.lettingIn && held.keeps && fromPerson(event) && event.type === "keydown") {
        held.kept.push(keptKey(event as KeyboardEvent));
      }
    }
    if (event.type === "drop" || !held.lettingIn) {
      event.preventDefault();
      event.stopImmediatePropagation();
    }
  }

  for (const name of sortedEvents) page.addEventListener(name, onKeyInput, true);

  /** The keys a close request names, sorted by their stamps. */
  function keysBeforeRequest(before: KeysBefore | null): KeySorting {
    return sortKeys(before, recentStamps, performance.timeOrigin);
  }

  /** The shell's word on a press, kept until the press's own events come. */
  function notePointerPress(press: PointerPress) {
    pressesComing.push(press);
  }

  /** Holds the page's keys: those `keys` sorts as before are let in, later ones kept back (`keeps`)
   * or swallowed. */
  function holdKeys(keys: KeySorting, keeps: boolean, { onCaughtUp, onGaveUp }: HoldOptions = {}): Hold {
    handOn(stopSorting());
    const held: Sorter = { keys, keeps, kept: [], lettingIn: false, letAnyIn: false, onKey: () => {} };
    let markCaughtUp!: () => void;
    const caughtUp = new Promise<void>((resolve) => (markCaughtUp = resolve));
    let waitTimer: ReturnType<typeof setTimeout> | undefined;
    let checksLeft = keyChecks;
    let finished = false;
    const finish = () => {
      if (finished) return;
      finished = true;
      clearTimeout(waitTimer);
      // Every key from now on came after.
      held.keys = countKeys(0);
      const caughtUpNow = () => {
        onCaughtUp?.();
        markCaughtUp();
      };
      // From the next task: what the last key let in has reached the document by then.
      if (held.letAnyIn) setTimeout(caughtUpNow);
      else caughtUpNow();
    };
    const check = () => {
      if (--checksLeft > 0) return void (waitTimer = setTimeout(check, keyCheckMs));
      onGaveUp?.(held.keys.awaited());
      finish();
    };
    // Each key that comes restarts the wait for the next.
    held.onKey = () => {
      checksLeft = keyChecks;
      if (held.keys.awaited() === 0) finish();
    };
    sorter = held;
    held.onKey();
    if (!finished) waitTimer = setTimeout(check, keyCheckMs);
    return {
      caughtUp,
      release() {
        clearTimeout(waitTimer);
        finished = true;
        if (sorter === held) handOn(stopSorting());
        markCaughtUp();
      },
    };
  }

  function stopSorting(): KeptKey[] {
    const kept = sorter?.kept ?? [];
    sorter = null;
    return kept;
  }

  // Presses and the actions they start.
  let pressHold: PressHold | null = null;

  function endPressHold(current: PressHold) {
    if (pressHold !== current) return;
    pressHold = null;
    const { pressed, focused } = current.focusLater ?? {};
    if (pressed?.isConnected && document.activeElement === focused) pressed.focus({ preventScroll: true });
    current.hold.release();
  }

  function endWhenDone(current: PressHold) {
    if (current.joined === 0 && current.clickOver && current.caughtUp) endPressHold(current);
  }

  function onPress(event: MouseEvent) {
    if (!fromPerson(event)) return;
    // The shell tells of each press before the web view hands it on: the oldest word is this one's.
    const press = pressesComing.shift();
    // A closing window holds every key itself.
    if (sorter?.keeps === false) return;
    if (pressHold) endPressHold(pressHold);
    const current: PressHold = {
      hold: null as unknown as Hold,
      joined: 0,
      clickOver: false,
      focusLater: null,
      caughtUp: false,
    };
    // More keys in than were passed before the press: those beyond came another way.
    if (press) keysSkew = Math.max(keysSkew, keysHad - press.keys);
    const before = press ? press.keys + keysSkew - keysHad : 0;
    current.hold = holdKeys(countKeys(before), true, {
      onCaughtUp() {
        current.caughtUp = true;
        endWhenDone(current);
      },
      onGaveUp: (missing) => (keysSkew -= missing),
    });
    pressHold = current;
    // Keys typed before the press are still coming: the focus stays where they go, and moves once
    // they are in.
    const focused = document.activeElement;
    const target = event.target instanceof Element ? event.target : null;
    if (before > 0 && target && focused && !focused.contains(target)) {
      event.preventDefault();
      current.focusLater = { pressed: target.closest<HTMLElement>(focusable), focused };
    }
  }

  function onRelease(event: Event) {
    // A part of the page that loses the focus is no release; the window losing it is.
    if (!fromPerson(event) || (event.type === "blur" && event.target !== page)) return;
    const current = pressHold;
    if (!current) return;
    // After the click that follows the release.
    setTimeout(() => {
      current.clickOver = true;
      endWhenDone(current);
    });
  }

  page.addEventListener("mousedown", onPress as EventListener, true);
  // A press ends with its release, or without one: a drag takes the pointer, or the window loses
  // it (a native dialog).
  for (const name of ["mouseup", "dragstart", "pointercancel", "blur"]) page.addEventListener(name, onRelease, true);

  /**
   * For an action that saves and leaves what the editor shows (another file, Home, another
   * project): `caughtUp` settles once the keys typed before the press or key that started it are
   * in, and keys typed after it are kept back until `release()`, called once the action is over
   * (what it opened shows), when they are handed to what has the focus then.
   */
  function holdForLeaving(): Hold {
    const current = pressHold;
    if (current && !current.clickOver && sorter?.keeps) {
      current.joined++;
      let released = false;
      return {
        caughtUp: current.hold.caughtUp,
        release() {
          if (released) return;
          released = true;
          current.joined--;
          afterRender(() => endWhenDone(current));
        },
      };
    }
    // A leaving action inside another (opening a project opens its main file) keeps to the outer
    // one's hold; a closing window holds every key itself.
    if (sorter) return { caughtUp: Promise.resolve(), release() {} };
    // Started by a key (those before it are in: keys come in order) or by the page itself.
    const hold = holdKeys(countKeys(0), true);
    return { caughtUp: hold.caughtUp, release: () => afterRender(() => hold.release()) };
  }

  /** Once what the last change of the state shows is on screen, with the editor's own effects. */
  function afterRender(then: () => void) {
    setTimeout(then);
  }

  /** Runs `leave`, an action that saves and leaves what the editor shows, in the order of the input
   * (see `holdForLeaving`). */
  async function leavingInOrder<T>(leave: () => Promise<T>): Promise<T> {
    const hold = holdForLeaving();
    try {
      await hold.caughtUp;
      return await leave();
    } finally {
      hold.release();
    }
  }

  return { notePointerPress, keysBeforeRequest, holdKeys, holdForLeaving, leavingInOrder };
}

const inputOrder = createInputOrder(window);

export const { notePointerPress, keysBeforeRequest, holdKeys, holdForLeaving, leavingInOrder } = inputOrder;
