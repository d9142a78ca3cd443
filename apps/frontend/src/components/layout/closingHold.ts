// While the window closes it takes no more input, so that what it shows is what gets saved: every
// part of the page goes inert (dialogs too), keys are swallowed, and a notice says that the window
// is closing. When the close is called off, the page is given back as it was.
export const closingNotice = "Saving and closing…";

const swallowedEvents = ["keydown", "keypress", "keyup", "beforeinput", "paste", "drop"] as const;

function swallow(event: Event) {
  event.preventDefault();
  event.stopImmediatePropagation();
}

/** Holds the page; the answer gives it back. */
export function holdWhileClosing(): () => void {
  const focused = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const held = [...document.body.children].filter((part): part is HTMLElement => part instanceof HTMLElement && !part.inert);
  for (const part of held) part.inert = true;
  focused?.blur();
  for (const name of swallowedEvents) window.addEventListener(name, swallow, true);

  const notice = document.createElement("div");
  notice.setAttribute("role", "status");
  notice.dataset.testid = "closing-notice";
  notice.className = "fixed inset-0 z-[1000] flex cursor-wait items-center justify-center bg-background/60";
  const card = document.createElement("div");
  card.className = "rounded-md border bg-background px-5 py-3 text-base font-medium text-foreground shadow-lg";
  card.textContent = closingNotice;
  notice.append(card);
  document.body.append(notice);

  return () => {
    notice.remove();
    for (const name of swallowedEvents) window.removeEventListener(name, swallow, true);
    for (const part of held) part.inert = false;
    if (focused?.isConnected) focused.focus();
  };
}
