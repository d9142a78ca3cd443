#pragma once
#include <string>

namespace vellora {

// A random (version 4) UUID in its lower-case hyphenated text form.
std::string new_uuid_v4();

}  // namespace vellora
