/*
 * Decides from a file name alone whether the file is a LaTeX build output. The name is lower-cased
 * in ASCII, then matched against the SyncTeX suffixes and a fixed list of extensions found after
 * the last dot.
 */
#include "modules/build_artifacts.h"

#include <array>
#include <string>

namespace vellora {

bool is_build_artifact(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  auto ends_with = [&](std::string_view suffix) {
    return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  // This check comes first because the last-dot extension of "paper.synctex.gz" is only "gz".
  if (ends_with(".synctex.gz") || ends_with(".synctex")) return true;
  auto dot = lower.rfind('.');
  // A name with no dot at all, such as "Makefile", is never an artifact.
  if (dot == std::string::npos) return false;
  const std::string_view ext = std::string_view(lower).substr(dot + 1);
  static constexpr std::array<std::string_view, 14> kOutputs = {"aux", "log", "out", "toc", "lof", "lot", "fls",
                                                                 "xdv", "bbl", "blg", "nav", "snm", "vrb", "fdb_latexmk"};
  for (auto output : kOutputs)
    if (ext == output) return true;
  return false;
}

}  // namespace vellora
