#pragma once
#include <string_view>

namespace vellora {

// Whether a file name (no folder part) names a LaTeX build output: .aux, .log, .synctex.gz, ...
// The PDF itself is not one.
bool is_build_artifact(std::string_view name);

}  // namespace vellora
