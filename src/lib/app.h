#pragma once
// Process start-up.
#include "base/fail_fast.h"

namespace vellora {

// Starts the program: the process-wide states, the fixed configuration (built on a thread of its
// own with an 8 MiB stack), then the shell, which opens the database once its window exists.
// Never returns.
[[noreturn]] void run(int argc, char** argv);

}  // namespace vellora
