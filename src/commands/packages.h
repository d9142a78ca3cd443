#pragma once
// Which LaTeX packages the installed TeX distribution can find.
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vellora {

// The valid names of `names` (1 to 64 ASCII letters, digits, '-' and '_', not starting with '-';
// the first 200 of them) whose ".sty" file kpsewhich finds, in request order and spelling.
// `path` replaces PATH for finding kpsewhich (tests use stand-ins).
Result<std::vector<std::string>> check_latex_packages(std::vector<std::string> names,
                                                      const std::optional<std::string>& path = std::nullopt);

}  // namespace vellora
