#pragma once
// The clock the file system stamps written files with.
#include <cstdint>

namespace vellora::platform {

// A moment, in milliseconds since 1970, that tells the files written before this call from those
// written after it by their modification times: a file written before the call carries no later
// time, and every file written after the call returns carries a later one. The system stamps
// writes with a clock that moves in ticks of a few milliseconds and trails its precise clock, so
// the call waits for that clock to pass the moment (a tick and a millisecond at most).
std::int64_t file_clock_boundary_millis();

}  // namespace vellora::platform
