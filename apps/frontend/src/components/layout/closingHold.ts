// While the window closes it takes no more input, so that what it shows is what gets saved: keys
// are swallowed, every part of the page goes inert (dialogs too), and a notice says that the
// window is closing. When the close is called off, the page is given back as it was, the focus
// and the editor's cursor included, before it takes keys again.
//
// A close request can overtake keys pressed before it (keysBefore.ts): the hold lets exactly those
// keys in, swallows every later one, and goes inert only once they are in: `caughtUp` says when.
import { sortKeys, type KeySorting, type KeysBefore } from "./keysBefore";

export const closingNotice = "Saving and closing…";

/** A key named before the request that never comes (the page lost it) holds the close for this
 * many checks after the last key that came, a check every `keyCheckMs` while the page runs. A page
 * that stalls (a loaded machine) misses checks rather than running them late, so a stall never
 * counts as keys that stopped coming. */
const keyChecks = 8;
const keyCheckMs = 250;
/** The stamps of the last keys the page had, presses and releases: more than the shell names. */
const recentLimit = 1024;

const swallowedEvents = ["keydown", "keypress", "keyup", "beforeinput", "paste", "drop"] as const;

const recentStamps: number[] = [];

/** The hold's sorting of the keys that reach the page. */
interface Sorter {
  keys: KeySorting;
  /** The last key event was let in: what it brings (its key press, its input) comes in too. */
  lettingIn: boolean;
  /** After each key from the keyboard. */
  onKey: () => void;
}

let sorter: Sorter | null = null;

function onInput(event: Event) {
  const key = event instanceof KeyboardEvent && (event.type === "keydown" || event.type === "keyup");
  if (key && event.isTrusted) {
    recentStamps.push(event.timeStamp);
    if (recentStamps.length > recentLimit) recentStamps.shift();
  }
  const held = sorter;
  if (!held) return;
  if (key) {
    // A key made by a script is none of the person's.
    held.lettingIn = event.isTrusted && held.keys.cameBefore(event.timeStamp);
    if (event.isTrusted) held.onKey();
  }
  if (event.type === "drop" || !held.lettingIn) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }
}

for (const name of swallowedEvents) window.addEventListener(name, onInput, true);

export interface ClosingHold {
  /** Settles once the keys pressed before the close request have reached the page, and the page
   * has gone inert. */
  caughtUp: Promise<void>;
  /** Gives the page back. */
  release(): void;
}

/** Holds the page for a close request; `before` names the keys that came before it. */
export function holdWhileClosing(before: KeysBefore | null): ClosingHold {
  const notice = showNotice();
  const held: Sorter = { keys: sortKeys(before, recentStamps, performance.timeOrigin), lettingIn: false, onKey: () => {} };

  let released = false;
  let giveBack: (() => void) | null = null;
  let markCaughtUp!: () => void;
  const caughtUp = new Promise<void>((resolve) => (markCaughtUp = resolve));
  let waitTimer: ReturnType<typeof setTimeout> | undefined;
  let checksLeft = keyChecks;
  let finished = false;
  const finish = () => {
    if (finished) return;
    finished = true;
    clearTimeout(waitTimer);
    // Every key from now on came after the request.
    held.keys = sortKeys(null, [], 0);
    // From the next task: what the last key let in has reached the document by then.
    setTimeout(() => {
      if (!released) giveBack = goInert();
      markCaughtUp();
    });
  };
  const check = () => {
    if (--checksLeft <= 0) return finish();
    waitTimer = setTimeout(check, keyCheckMs);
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
      if (released) return;
      released = true;
      clearTimeout(waitTimer);
      if (sorter === held) sorter = null;
      notice.remove();
      giveBack?.();
      markCaughtUp();
    },
  };
}

function showNotice() {
  const notice = document.createElement("div");
  notice.setAttribute("role", "status");
  notice.dataset.testid = "closing-notice";
  notice.className = "fixed inset-0 z-[1000] flex cursor-wait items-center justify-center bg-background/60";
  const card = document.createElement("div");
  card.className = "rounded-md border bg-background px-5 py-3 text-base font-medium text-foreground shadow-lg";
  card.textContent = closingNotice;
  notice.append(card);
  document.body.append(notice);
  return notice;
}

/** Makes every part of the page inert; the answer gives it back with its focus and selection. */
function goInert(): () => void {
  const focused = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const selection = document.getSelection();
  const { anchorNode, anchorOffset, focusNode, focusOffset } = selection ?? {};
  const held = [...document.body.children].filter(
    (part): part is HTMLElement => part instanceof HTMLElement && !part.inert && part.dataset.testid !== "closing-notice",
  );
  for (const part of held) part.inert = true;
  // Leaving the editor drops its selection: given back, the focus alone would put the cursor at
  // the start of the document.
  focused?.blur();
  return () => {
    for (const part of held) part.inert = false;
    if (selection && anchorNode?.isConnected && focusNode?.isConnected) {
      try {
        selection.setBaseAndExtent(anchorNode, anchorOffset ?? 0, focusNode, focusOffset ?? 0);
      } catch {
        // Those lines changed meanwhile: the editor puts its cursor back itself on focus.
      }
    }
    if (focused?.isConnected) focused.focus({ preventScroll: true });
  };
}
