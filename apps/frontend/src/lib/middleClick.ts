// A click of the middle mouse button pastes nothing. The web view pastes after that click (the X
// desktop's habit of pasting the last selected text), but the paste event it gives the page carries
// the clipboard, not that selection, and the editor takes the text from the event: whatever was
// last copied anywhere, a whole document even, landed in the file where the cursor was. On the
// system this program is made for, a middle click pastes nothing either.
//
// The paste comes once the web view has read the clipboard, after the click's release, in a task
// of its own; it comes before anything the person does next, and the next press or key (a Ctrl+V,
// a click on a menu's Paste) ends the wait for it.

/** Cancels the paste that a click of the middle button starts in `page` (the window). */
export function keepMiddleClickFromPasting(page: Pick<EventTarget, "addEventListener">) {
  let pasteOfMiddleClick = false;
  const onPress = (event: Event) => {
    if (event instanceof MouseEvent) pasteOfMiddleClick = event.button === 1;
  };
  page.addEventListener("pointerdown", onPress, true);
  page.addEventListener("mousedown", onPress, true);
  page.addEventListener("keydown", () => (pasteOfMiddleClick = false), true);
  page.addEventListener(
    "paste",
    (event) => {
      if (!pasteOfMiddleClick) return;
      pasteOfMiddleClick = false;
      event.preventDefault();
      event.stopImmediatePropagation();
    },
    true,
  );
}
