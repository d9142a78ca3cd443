#pragma once
// How often the page is started again on its own after its process ended.
//
// A page whose process crashed, was killed or ran out of memory is reloaded at once, and reopens
// what it had open. A page that dies again and again (a project whose PDF it cannot draw, a fault
// that comes back each time it starts) must not be reloaded for ever, drawing the machine into a
// loop the person never chose: after `kRestartsUnasked` restarts within `kRestartWindowUs`, the
// next death is put to the person, and their choice to start it again begins a new count.
//
// Pure logic with no tie to the toolkit; the caller passes the monotonic clock's time.
#include <cstdint>
#include <deque>

namespace vellora::shell {

inline constexpr int kRestartsUnasked = 3;
inline constexpr std::int64_t kRestartWindowUs = 120'000'000;  // two minutes

struct PageRestarts {
  std::deque<std::int64_t> recent_us;  // when the restarts still within the window were made, oldest first
};

// Whether the page that just died may be started again without asking; counts the restart when so.
inline bool restart_unasked(PageRestarts& restarts, std::int64_t now_us) {
  while (!restarts.recent_us.empty() && now_us - restarts.recent_us.front() >= kRestartWindowUs)
    restarts.recent_us.pop_front();
  if (restarts.recent_us.size() >= static_cast<std::size_t>(kRestartsUnasked)) return false;
  restarts.recent_us.push_back(now_us);
  return true;
}

// The person chose to start the page again: the count begins anew with this restart.
inline void restart_asked_for(PageRestarts& restarts, std::int64_t now_us) {
  restarts.recent_us.assign(1, now_us);
}

}  // namespace vellora::shell
