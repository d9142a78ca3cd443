#pragma once
// Where the files of a build's problems lie. A problem in a file outside the project (most often
// a package or class of the TeX installation, as when a document that needs XeTeX is built with
// pdfLaTeX) cannot be opened in the editor: the build marks it, and its row says where the file
// belongs instead of offering to open it. The TeX installation's folders are its TEXMF trees as
// kpsewhich expands them, asked for only when some problem's file lies outside the project.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "modules/texlog.h"

namespace vellora {

// The folders of the TeX installation's trees (their real paths), as kpsewhich expands $TEXMF;
// empty when kpsewhich cannot be run. `search_path` replaces PATH for finding kpsewhich.
std::vector<std::filesystem::path> tex_installation_trees(const std::optional<std::string>& search_path = std::nullopt);

// Marks each problem whose file, an absolute path, lies outside `root`: in one of the TeX
// installation's trees, or elsewhere. A file named only as the log names it (relative, not found
// beside the source) is left unmarked, as are the files inside the root.
void mark_files_outside(std::vector<Diagnostic>& diagnostics, const std::filesystem::path& root,
                        const std::optional<std::string>& search_path = std::nullopt);

}  // namespace vellora
