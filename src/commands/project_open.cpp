#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "base/os_error.h"
#include "base/utf8.h"
#include "commands/project.h"
#include "platform/folders.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

bool is_regular_file_followed(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// x.tex exactly: the extension is "tex" in lower case and the name is more than a dot and it.
bool is_tex_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "tex";
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::optional<std::string_view> last_name_component(std::string_view path) {
  std::string_view last;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (last.empty() || last == "..") return std::nullopt;
  return last;
}

std::string join_shown_path(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string project_name_from_path(const std::string& path) {
  const auto last = last_name_component(path);
  if (!last || !is_valid_utf8(*last)) return "Untitled";
  return std::string(*last);
}

Result<std::optional<std::string>> find_main_file(const fs::path& folder) {
  if (is_regular_file_followed((folder / "main.tex").string())) return std::optional<std::string>("main.tex");
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return err("Failed to read project directory: " + last_os_error_text());
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !is_tex_name(name) || !is_valid_utf8(name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(name);
  }
  if (names.empty()) return std::optional<std::string>();
  return std::optional<std::string>(*std::min_element(names.begin(), names.end()));
}

Result<Project> open_project(ProjectScope& scope, DbState& db, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return err("Project directory '" + path + "' does not exist");
  const std::string name = project_name_from_path(path);
  auto main_file = find_main_file(path);
  if (!main_file) return std::move(main_file).take_error();
  return set_root_and_record(scope, db, path, name, *main_file);
}

Result<std::string> default_projects_dir() {
  auto base = platform::documents_dir();
  if (!base) base = platform::home_dir();
  if (!base) return std::move(base).take_error();
  const fs::path folder = *base / "Vellora";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return err(os_error_text(ec));
  return display_path(folder);
}

}  // namespace vellora
