// The keys passed to the page and the last burst of them (see keys_to_page.h).
#include "shell/keys_to_page.h"

namespace vellora::shell {

void note_key(KeysToPage& keys, std::uint32_t time) {
  ++keys.passed;
  keys.last_counted = true;
  keys.last_noted = time != 0;
  if (!keys.last_noted) return;
  keys.times.push_back(time);
  if (keys.times.size() > kKeysKept) keys.times.pop_front();
}

void take_back_key(KeysToPage& keys) {
  if (keys.last_noted && !keys.times.empty()) keys.times.pop_back();
  if (keys.last_counted) --keys.passed;
  keys.last_noted = keys.last_counted = false;
}

std::optional<KeyBurst> last_burst(const KeysToPage& keys) {
  if (keys.times.empty()) return std::nullopt;
  std::size_t first = keys.times.size() - 1;
  // Differences taken on the wrapping clock: a key just after the wrap is still just after.
  while (first > 0 && static_cast<std::uint32_t>(keys.times[first] - keys.times[first - 1]) < kBurstPauseMs) --first;
  return KeyBurst{keys.times[first], keys.times.size() - first};
}

Json pointer_press(const KeysToPage& keys) { return Json{{"keys", keys.passed}}; }

}  // namespace vellora::shell
