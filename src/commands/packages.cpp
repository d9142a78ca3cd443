/*
 * Keeps the requested names that could be package names, asks kpsewhich in a single run for each
 * one's ".sty" file, and answers the kept names whose file it printed. The answer follows the
 * order and spelling of the request.
 */
#include "commands/packages.h"

#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "platform/process.h"

namespace vellora {
namespace {

constexpr size_t kMaxNames = 200;

bool is_valid_package_name(const std::string& name) {
  // A leading '-' would make the argument "-x.sty" read as an option to kpsewhich.
  if (name.empty() || name.size() > 64 || name[0] == '-') return false;
  for (unsigned char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

std::string_view trim_ascii(std::string_view s) {
  const char* space = " \t\n\v\f\r";
  size_t start = s.find_first_not_of(space);
  if (start == std::string_view::npos) return {};
  // The trimmed view runs from the first to the last non-space byte, so " a.sty \r" gives "a.sty";
  // an all-space line gives an empty view.
  return s.substr(start, s.find_last_not_of(space) - start + 1);
}

}  // namespace

Result<std::vector<std::string>> check_latex_packages(std::vector<std::string> names,
                                                      const std::optional<std::string>& path) {
  std::vector<std::string> kept;
  for (auto& name : names) {
    // The cap counts kept names, so skipped invalid names do not use up any of the 200.
    if (kept.size() == kMaxNames) break;
    if (is_valid_package_name(name)) kept.push_back(std::move(name));
  }
  // With nothing valid left, kpsewhich is never run.
  if (kept.empty()) return kept;

  std::vector<std::string> args;
  args.reserve(kept.size());
  for (const auto& name : kept) args.push_back(name + ".sty");
  // A long list of names takes kpsewhich longer than one probe: twice the tools' usual limit.
  auto run = platform::run_captured(platform::SpawnRequest{"kpsewhich", args, {}, {}, path}, 2 * platform::kToolTimeLimit);
  // Only a failure to run is an error; the exit code is not consulted, and the found names come
  // from stdout alone.
  if (!run) return err("kpsewhich could not be run: " + run.error());

  std::unordered_set<std::string> found;
  std::string_view out(run->stdout_text);
  while (!out.empty()) {
    size_t end = out.find('\n');
    std::string_view line = trim_ascii(out.substr(0, end));
    out = end == std::string_view::npos ? std::string_view() : out.substr(end + 1);
    std::filesystem::path file{std::string(line)};
    // Each printed line is a path, so its stem names the package ("/x/amsmath.sty" gives
    // "amsmath"); a blank line has no filename and is skipped.
    if (file.has_filename()) found.insert(file.stem().string());
  }
  std::vector<std::string> answer;
  for (auto& name : kept)
    if (found.count(name)) answer.push_back(std::move(name));
  return answer;
}

}  // namespace vellora
