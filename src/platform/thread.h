#pragma once
// Threads with a stack of a chosen size, for work that needs more than the default.
#include <cstddef>
#include <functional>

#include "base/result.h"

namespace vellora::platform {

// Runs `work` on a new thread named `name` (at most 15 bytes) with a stack of `stack_bytes`, and
// waits until it has ended. Errors: "unable to create thread with 8MiB stack: {os error}",
// "failed to join the {name} thread: {os error}".
Status run_on_new_thread(std::size_t stack_bytes, const char* name, std::function<void()> work);

}  // namespace vellora::platform
