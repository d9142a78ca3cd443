#pragma once
// The key presses and releases the window has passed to the page, by the times the X server
// stamped on them (milliseconds on a 32-bit clock that wraps), kept so that a close request can
// say which keys came before it. The web view hands the page one key at a time, each once the page
// is done with the one before, so when a close request reaches a busy page, keys passed before it
// may still be on their way; the page lets exactly those in before it holds its input.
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

namespace vellora::shell {

constexpr std::uint32_t kBurstPauseMs = 10;
// Bounds the memory and a burst's length; no one types this many keys without a pause.
constexpr std::size_t kKeysKept = 512;

struct KeysToPage {
  std::deque<std::uint32_t> times;  // oldest first
  bool last_noted = false;          // the newest event was noted, so it can be taken back
};

struct KeyBurst {
  std::uint32_t first;  // the X time of its first key
  std::size_t keys;
};

// A key event on its way to the page. Events stamped "now" (time 0: made by a program, not taken
// from the X server) carry no time to match and are not noted.
void note_key(KeysToPage& keys, std::uint32_t time);
// The event just noted did not go to the page after all (the web view passed it on to the window
// when the page had already had it).
void take_back_key(KeysToPage& keys);
// The last burst, or nothing when no key has gone to the page.
std::optional<KeyBurst> last_burst(const KeysToPage& keys);

}  // namespace vellora::shell
