#pragma once
// The descriptor that an OsHandle holds, for the Linux half of the platform layer only.
#include "platform/handle.h"

namespace vellora::platform {

inline int fd_of(const OsHandle& handle) { return static_cast<int>(handle.native()); }

}  // namespace vellora::platform
