#pragma once
// Random bytes from the system's generator, for identifiers and temporary names.
#include <cstddef>

namespace vellora::platform {

// Fills `size` bytes at `data`; false when the system has no randomness to give.
bool fill_random(void* data, std::size_t size);

}  // namespace vellora::platform
