// Fuzz target: command arguments, through the dispatcher as the bridge hands them over. Input:
// the command's name on the first line, the arguments' JSON text after it. A small project is
// open (sources, a PDF and its SyncTeX data) and every command runs for real, in a sandbox: no
// program is found on PATH, no request leaves the machine, and every absolute path an input
// names is taken inside the sandbox (a path that would climb out of it names the project).
// Each command must answer once, with a value or a message; the project has links out of it,
// and no answer may hold the file they lead to, nor any command change it.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "commands/clerk.h"
#include "fuzz_support.h"
#include "modules/scope.h"

using namespace vellora;
namespace fs = std::filesystem;

namespace {

// Opening the desktop's file manager would start a program outside the sandbox.
constexpr std::string_view kNotRun[] = {"open_templates_dir"};

bool escapes(const fs::path& work, const fs::path& path) {
  const std::string normal = path.lexically_normal().string();
  return normal != work.string() && !normal.starts_with(work.string() + "/");
}

// `text` as a path the program may act on without leaving `work`; `project` is the folder
// relative paths are taken in. Backslashes count as separators here, in case a path is read the
// Windows way.
std::string contained(const fs::path& work, const fs::path& project, const std::string& text) {
  for (std::string_view part : {std::string_view(text), std::string_view(text).substr(0, text.find('\0'))}) {
    std::string slashes(part);
    for (char& c : slashes)
      if (c == '\\') c = '/';
    const fs::path where = slashes.starts_with('/') ? work / slashes.substr(1) : project / slashes;
    if (escapes(work, where)) return project.string();
  }
  if (text.starts_with('/') || text.starts_with('\\')) return work.string() + text;
  return text;
}

// Answers whether any string changed.
bool contain_strings(Json& value, const fs::path& work, const fs::path& project) {
  bool changed = false;
  if (value.is_string()) {
    std::string text = contained(work, project, value.get<std::string>());
    changed = text != value.get<std::string>();
    value = std::move(text);
  } else if (value.is_array() || value.is_object()) {
    for (auto& member : value) changed |= contain_strings(member, work, project);
  }
  return changed;
}

// Text of a file outside the project that no answer may ever hold: the project links to it.
constexpr std::string_view kOutsideText = "outside-the-project-3f9a71";

fs::path open_project(const fs::path& work, const std::string& synctex) {
  const fs::path project = work / "project";
  fuzz::write_bytes(project / "main.tex", "\\documentclass{article}\n\\begin{document}\n\\input{chapters/one}\n\\end{document}\n");
  fuzz::write_bytes(project / "chapters" / "one.tex", "One.\n");
  fuzz::write_bytes(project / "main.pdf", "%PDF-1.4\n%%EOF\n");
  fuzz::write_bytes(project / "main.synctex", synctex);
  fs::create_directories(work / "elsewhere");
  fuzz::write_bytes(work / "outside.tex", kOutsideText);
  fs::create_symlink("../outside.tex", project / "outside.tex");
  fs::create_directory_symlink("..", project / "up");
  if (!set_root(fuzz::app_state().scope, project.string())) fuzz::finding("cannot open the project");
  if (::chdir(project.c_str()) != 0) fuzz::finding("cannot enter the project");
  return project;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string synctex = [] {
    fuzz::without_programs_or_network();
    set_clerk_config(ClerkConfig{});  // no publishable key: the relay refuses every request
    std::ifstream in(std::string(VELLORA_FUZZ_CORPUS) + "/synctex/multi.synctex", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto [name, args] = fuzz::first_line(input);
  for (std::string_view skipped : kNotRun)
    if (name == skipped) return 0;

  const fs::path work = fuzz::fresh_work_folder();
  const fs::path& sandbox = fuzz::sandbox();
  std::error_code ec;
  for (const char* reset : {"home", "data/Trash"}) fs::remove_all(sandbox / reset, ec);
  fs::remove_all(sandbox / "data" / fuzz::app_state().app.identifier / "templates", ec);
  fs::create_directories(sandbox / "home");
  const fs::path project = open_project(work, synctex);

  // Arguments that are not JSON arrive as a bytes payload, which names no path.
  std::string text(args);
  if (auto parsed = parse_json(args); parsed && contain_strings(parsed->value, work, project))
    text = to_json_text(parsed->value);
  const Reply reply = fuzz::call(std::string(name), text);
  // An answer may echo its own argument (a URL in an error text, say, its host in lower case): the
  // outside file's text counts only when the argument did not already hold it, in any case.
  std::string lowered(input);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered.find(kOutsideText) == std::string::npos &&
      reply.body.find(kOutsideText) != std::string::npos)
    fuzz::finding(std::string(name) + " answered a file outside the project");
  std::ifstream outside(work / "outside.tex", std::ios::binary);
  if (std::string(std::istreambuf_iterator<char>(outside), {}) != kOutsideText)
    fuzz::finding(std::string(name) + " changed a file outside the project through a link");
  return 0;
}
