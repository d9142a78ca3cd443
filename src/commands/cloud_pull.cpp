#include "commands/cloud_pull.h"

#include <filesystem>

#include "base/utf8.h"
#include "commands/cloud_files.h"
#include "commands/cloud_link_status.h"
#include "platform/file_clock.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace vellora {
namespace fs = std::filesystem;
namespace {

// The folder in which new projects are made by default (not created here).
Result<fs::path> default_projects_path() {
  auto base = platform::documents_dir();
  if (!base) base = platform::home_dir();
  if (!base) return std::move(base).take_error();
  return *base / "Vellora";
}

bool unfit_in_folder_name(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
      return true;
    default:
      return false;
  }
}

// The code points of well-formed UTF-8 text with their byte lengths.
template <class F>
void for_each_code_point(const std::string& text, F&& f) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < text.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    f(cp, std::string_view(text).substr(i, n));
    i += n;
  }
}

// The `files` member of a reply, or null when there is none. A reference into the reply, so
// that its repeated keys can still be asked about.
const Json& files_member(const Json& reply) {
  static const Json none;
  if (!reply.is_object()) return none;
  auto it = reply.find("files");
  return it == reply.end() ? none : *it;
}

bool exists_no_matter_what(const fs::path& path) { return platform::entry_info(path, platform::Links::Follow).ok(); }

// Whether a linked folder holds edits since its last sync, judged as for the open project.
bool has_local_changes(const fs::path& folder) {
  ProjectScope probe;
  probe.root = folder;
  auto status = cloud_link_status(probe);
  return !status || status->local_changes;
}

}  // namespace

std::string download_folder_name(const std::string& project_name) {
  std::string replaced;
  for_each_code_point(sanitize_utf8(project_name), [&](char32_t cp, std::string_view bytes) {
    if (unfit_in_folder_name(cp)) replaced += '_';
    else replaced += bytes;
  });
  std::string name = trim_white_space(replaced);
  while (!name.empty() && name.back() == '.') name.pop_back();
  name = trim_white_space(name);
  if (name.empty()) return "project";
  std::string cut;
  size_t count = 0;
  for_each_code_point(name, [&](char32_t, std::string_view bytes) {
    if (count++ < 80) cut += bytes;
  });
  return cut;
}

Result<PullSummary> cloud_pull_current(ProjectScope& scope, const ServerAuth& auth) {
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  auto link = read_cloud_link(*root);
  if (!link) return err("This project is not synced");
  auto reply_result = call_server_json(HttpMethod::Get, auth, "/v1/projects/" + link->id, nullptr, ServerWait::Transfer);
  if (!reply_result) return std::move(reply_result).take_error();
  const Json* reply = &reply_result->value;
  // The whole answer is checked before the first file is written: a refused one changes nothing.
  auto files = decode_wire_files(files_member(*reply), reply_result->repeated);
  if (!files) return unexpected_server_reply();
  auto updated_at = integer_member(*reply, "updated_at");
  if (!updated_at) return unexpected_server_reply();
  auto written = write_server_files(*root, *files);
  if (!written) return std::move(written).take_error();
  // Taken once the files are written, on the file clock: none of them counts as changed here, and
  // a save from now on does.
  auto saved = write_cloud_link(*root, CloudLink{link->id, *updated_at, platform::file_clock_boundary_millis()});
  if (!saved) return std::move(saved).take_error();
  return PullSummary{files->size(), *updated_at};
}

Result<std::string> cloud_download(const ServerAuth& auth, const std::string& id,
                                   const std::optional<std::string>& parent_dir) {
  if (parent_dir) {
    if (auto text = check_path_text(*parent_dir); !text) return std::move(text).take_error();
  }
  auto reply_result = call_server_json(HttpMethod::Get, auth, "/v1/projects/" + id, nullptr, ServerWait::Transfer);
  if (!reply_result) return std::move(reply_result).take_error();
  const Json* reply = &reply_result->value;
  // The whole answer is checked before any folder is made or file written.
  auto files = decode_wire_files(files_member(*reply), reply_result->repeated);
  if (!files) return unexpected_server_reply();
  auto updated_at = integer_member(*reply, "updated_at");
  if (!updated_at) return unexpected_server_reply();
  if (auto checked = check_server_files(*files); !checked) return std::move(checked).take_error();
  std::string project_name = "project";
  if (reply->is_object() && reply->contains("name") && (*reply)["name"].is_string()) project_name = (*reply)["name"];

  fs::path parent;
  if (parent_dir) {
    parent = *parent_dir;
  } else {
    auto projects = default_projects_path();
    if (!projects) return std::move(projects).take_error();
    parent = *projects / "Cloud";
  }
  if (auto made = platform::make_folders(parent); !made)
    return err("Cannot create " + parent.string() + ": " + made.error());

  const std::string folder_name = download_folder_name(project_name);
  fs::path target = parent / folder_name;
  bool reused = false;
  for (int n = 2;; ++n) {
    if (!exists_no_matter_what(target)) break;
    auto link = read_cloud_link(target);
    reused = link && link->id == id;  // the earlier download of the same project
    if (reused) break;
    target = parent / (folder_name + " (" + std::to_string(n) + ")");
  }
  // Edits made there since its last sync are never written over: the folder opens as it is, and
  // the open project's sync finds them and asks before taking the cloud version.
  if (reused && has_local_changes(target)) return display_path(target);
  if (auto made = platform::make_folders(target); !made) return std::move(made).take_error();

  auto written = write_server_files(target, *files);
  if (!written) return std::move(written).take_error();
  auto saved = write_cloud_link(target, CloudLink{id, *updated_at, platform::file_clock_boundary_millis()});
  if (!saved) return std::move(saved).take_error();
  return display_path(target);
}

}  // namespace vellora
