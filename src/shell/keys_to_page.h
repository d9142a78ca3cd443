#pragma once
// The key presses and releases the window has passed to the page, by the times the X server
// stamped on them (milliseconds on a 32-bit clock that wraps) and by their number, kept so that a
// close request or a pointer press can say which keys came before it. The web view hands the page
// one key at a time, each once the page is done with the one before, while a close request or a
// press travels on its own, so when one reaches a busy page, keys passed before it may still be on
// their way; the page lets exactly those in before it acts on it.
//
// A press names them by their number: the page counts the key events it gets, so the keys still
// coming are those the shell passed and the page has not had yet. Events stamped "now" (made by a
// program, a test's driver) reach the page too and count.
//
// The request names them by the last burst: the run of keys at the end with less than
// `kBurstPauseMs` between neighbours, by its first key's time and how many it holds. Every key the
// page gets stamped before the burst came before the request too; of those stamped from it on, the
// first `keys` did. The pause lets the page match stamps with a little slack: the clocks the
// stamps pass through on their way into the page round them to the millisecond.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "base/json.h"

namespace vellora::shell {

constexpr std::uint32_t kBurstPauseMs = 10;
// Bounds the memory and a burst's length; no one types this many keys without a pause.
constexpr std::size_t kKeysKept = 512;

struct KeysToPage {
  std::deque<std::uint32_t> times;  // oldest first
  bool last_noted = false;          // the newest event's time was noted, so it can be taken back
  std::uint64_t passed = 0;         // every key event passed to the page
  bool last_counted = false;        // the newest event was counted, so it can be taken back
};

struct KeyBurst {
  std::uint32_t first;  // the X time of its first key
  std::size_t keys;
};

// A key event on its way to the page. Events stamped "now" (time 0: made by a program, not taken
// from the X server) are counted but carry no time to match, so their time is not noted.
void note_key(KeysToPage& keys, std::uint32_t time);
// The event just noted did not go to the page after all (the web view passed it on to the window
// when the page had already had it).
void take_back_key(KeysToPage& keys);
// The last burst, or nothing when no key has gone to the page.
std::optional<KeyBurst> last_burst(const KeysToPage& keys);

// What the page is told of a pointer press, before the web view hands it on: {"keys"}, how many
// key events were passed to the page before it.
Json pointer_press(const KeysToPage& keys);

}  // namespace vellora::shell
