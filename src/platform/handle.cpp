// Closing what a handle holds (Linux: a file descriptor).
#include "platform/handle.h"

#include <unistd.h>

namespace vellora::platform {

void OsHandle::reset(Native native) {
  // A close interrupted by a signal has still released the descriptor on Linux: no retry.
  if (native_ != kNone) ::close(static_cast<int>(native_));
  native_ = native;
}

}  // namespace vellora::platform
