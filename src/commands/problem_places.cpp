/*
 * Marks build problems whose absolute file lies outside the project as lying in a TeX installation
 * tree or elsewhere. mark_files_outside asks tex_installation_trees for the trees lazily, at most
 * once per call, and only when it first meets an outside file.
 */
#include "commands/problem_places.h"

#include <algorithm>

#include "modules/scope.h"
#include "platform/files.h"
#include "platform/process.h"

namespace vellora {
namespace fs = std::filesystem;

std::vector<fs::path> tex_installation_trees(const std::optional<std::string>& search_path) {
  // kpsewhich expands the variable itself (no shell is involved) into the trees that exist.
  auto run = platform::run_captured(platform::SpawnRequest{"kpsewhich", {"--expand-path=$TEXMF"}, {}, {}, search_path},
                                    platform::kToolTimeLimit);
  // On failure the list is empty, so every outside file is then marked Elsewhere.
  if (!run || run->exit_code != 0) return {};
  std::string_view out(run->stdout_text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.remove_suffix(1);
  std::vector<fs::path> trees;
  for (auto& tree : platform::split_folder_list(out)) {
    if (!tree.is_absolute()) continue;
    // A file's path in a problem is its real path: so is the tree's.
    auto real = platform::real_path(tree);
    // When the real path cannot be found, the tree is kept as kpsewhich printed it.
    trees.push_back(real ? std::move(real).value() : std::move(tree));
  }
  return trees;
}

void mark_files_outside(std::vector<Diagnostic>& diagnostics, const fs::path& root,
                        const std::optional<std::string>& search_path) {
  std::optional<std::vector<fs::path>> trees;
  for (auto& d : diagnostics) {
    if (!d.file) continue;
    const fs::path file(*d.file);
    // Relative names and files inside the root keep their mark unchanged.
    if (!file.is_absolute() || is_inside(root, file)) continue;
    // A list with no outside file never runs kpsewhich.
    if (!trees) trees = tex_installation_trees(search_path);
    const bool in_tex = std::any_of(trees->begin(), trees->end(), [&](const fs::path& tree) { return is_inside(tree, file); });
    d.outside_project = in_tex ? OutsidePlace::TexInstallation : OutsidePlace::Elsewhere;
  }
}

}  // namespace vellora
