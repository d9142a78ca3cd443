#pragma once
// The person's input, handed to the page in the order it was given.
//
// The web view takes keys and pointer buttons on two lines of its own and hands each to the page
// once the page is done with the one before on the same line, so on a busy page a click could
// overtake keys typed before it (and the save-and-leave it starts would carry them into the next
// file), and keys typed after a click could reach the file being left. The window sees every key,
// press and close request in the order the person gave them; this queue keeps that order.
//
// After handing the page a key, a press or release of a pointer button or a close request, the
// shell asks the page when it is done with it; done includes what it started: a click that opens
// another file is done once that file shows. Then:
//   - a key goes to the page once the page is done with everything handed on before it, so keys
//     typed after a click reach what the click opened, as the real events they are;
//   - a press, a release or a close request goes once the page is done with the keys before it
//     (the pointer's own line keeps presses in order), so clicks never wait for what an earlier
//     click started (a download can take minutes) unless keys were typed in between;
//   - other input (pointer motion, scrolling, the pointer crossing, focus) needs no answer and goes
//     as soon as nothing is held before it, so a drag or a scroll never waits on the page, and
//     never overtakes a key either.
//
// No clocks and no counts of another channel: order is known here, and the page only says "done".
// Pure logic with no tie to the toolkit; the events are whatever the caller holds.
#include <deque>
#include <utility>
#include <vector>

namespace vellora::shell {

enum class InputKind {
  Key,      // waits for everything before it; the page says when it is done with it
  Pointer,  // a press, a release or a close request: waits for the keys before it; answered too
  Passing,  // needs no answer; keeps its place behind what is held
};

template <class Event>
struct InputQueue {
  std::deque<std::pair<InputKind, Event>> held;  // oldest first
  int keys_with_page = 0;      // keys handed on that the page has not said it is done with
  int pointers_with_page = 0;  // the same for presses, releases and close requests
};

template <class Event>
using HandedOn = std::vector<std::pair<InputKind, Event>>;

// What may go to the page now, oldest first.
template <class Event>
HandedOn<Event> take_what_may_go(InputQueue<Event>& queue) {
  HandedOn<Event> out;
  while (!queue.held.empty()) {
    auto& front = queue.held.front();
    if (front.first == InputKind::Key) {
      if (queue.keys_with_page > 0 || queue.pointers_with_page > 0) break;
      ++queue.keys_with_page;
    } else if (front.first == InputKind::Pointer) {
      if (queue.keys_with_page > 0) break;
      ++queue.pointers_with_page;
    }
    out.push_back(std::move(front));
    queue.held.pop_front();
  }
  return out;
}

// An input event has come: what may go to the page now (perhaps the event itself).
template <class Event>
HandedOn<Event> take_in(InputQueue<Event>& queue, InputKind kind, Event event) {
  queue.held.emplace_back(kind, std::move(event));
  return take_what_may_go(queue);
}

// The page is done with an event of `kind` it was handed: what may go now.
template <class Event>
HandedOn<Event> page_done(InputQueue<Event>& queue, InputKind kind) {
  int& with_page = kind == InputKind::Key ? queue.keys_with_page : queue.pointers_with_page;
  if (with_page > 0) --with_page;
  return take_what_may_go(queue);
}

// Everything held, in order, awaiting nothing: the page that would answer is gone.
template <class Event>
HandedOn<Event> release_all(InputQueue<Event>& queue) {
  HandedOn<Event> out(std::make_move_iterator(queue.held.begin()), std::make_move_iterator(queue.held.end()));
  queue.held.clear();
  queue.keys_with_page = queue.pointers_with_page = 0;
  return out;
}

}  // namespace vellora::shell
