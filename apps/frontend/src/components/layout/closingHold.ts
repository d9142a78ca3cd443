// While the window closes it takes no more input, so that what it shows is what gets saved: every
// part of the page goes inert (dialogs too), and a notice says that the window is closing. When
// the close is called off, the page is given back as it was, the focus and the editor's cursor
// included. The keys typed before the close request are in already, and those typed after it wait
// in the shell until the page has answered (src/shell/gtk/window_close.cpp).

export const closingNotice = "Saving and closing…";

export interface ClosingHold {
  /** Gives the page back. */
  release(): void;
}

/** Holds the page for a close request. */
export function holdWhileClosing(): ClosingHold {
  const notice = showNotice();
  const giveBack = goInert();
  let released = false;
  return {
    release() {
      if (released) return;
      released = true;
      notice.remove();
      giveBack();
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
