#include "commands/cloud_pull.h"

#include <filesystem>

#include "base/os_error.h"
#include "base/utf8.h"
#include "commands/cloud_files.h"
#include "commands/cloud_link_status.h"
#include "commands/cloud_pull_layout.h"
#include "commands/cloud_same_copy.h"
#include "commands/cloud_sent.h"
#include "commands/cloud_transfer.h"
#include "platform/file_moves.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/random.h"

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

bool exists_no_matter_what(const fs::path& path) { return platform::entry_info(path, platform::Links::Follow).ok(); }

// Whether a linked folder holds edits since its last sync, judged as for the open project.
bool has_local_changes(const fs::path& folder) {
  ProjectScope probe;
  probe.root = folder;
  auto status = cloud_link_status(probe);
  return !status || status->local_changes;
}

// A download is written whole under a hidden name of this form in the parent folder, and given
// its own name only then: a folder under a project's name is always a whole project.
constexpr std::string_view kDownloadPrefix = ".vellora-download-";

bool is_download_in_progress(std::string_view name) {
  if (!name.starts_with(kDownloadPrefix) || name.size() != kDownloadPrefix.size() + 16) return false;
  return name.substr(kDownloadPrefix.size()).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string new_download_name() {
  unsigned char bytes[8] = {};
  (void)platform::fill_random(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kDownloadPrefix);
  for (unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return name;
}

// Throws away what downloads cut off by the program's end left in `parent`; never one that runs.
void remove_cut_off_downloads(const fs::path& parent) {
  auto folder = platform::open_folder_at(parent);
  if (!folder) return;
  auto entries = platform::list_folder(*folder);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (entry.kind != platform::EntryKind::Folder || !is_download_in_progress(entry.name)) continue;
    FolderClaim claim(parent / entry.name, "download");
    if (claim.held()) (void)platform::remove_tree(*folder, entry.name);
  }
}

// The candidate folder names for a project, in order: "Thesis", "Thesis (2)", "Thesis (3)"...
std::string numbered(const std::string& name, int n) { return n < 2 ? name : name + " (" + std::to_string(n) + ")"; }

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

Result<PullSummary> cloud_pull_current(ProjectScope& scope, const ServerAuth& auth, bool replace_changes) {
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
  TakeRules rules;
  rules.link = CloudLink{link->id, *updated_at, 0};
  if (!replace_changes) rules.last_synced_at = link->synced_at;
  auto taken = take_server_files(*root, *files, rules);
  if (!taken) return std::move(taken).take_error();
  if (taken->changed_here) {
    // Changed here, perhaps into the very files of the cloud copy: then nothing is left to take.
    if (auto here = read_folder_files(*root))
      if (auto same = take_version_if_same(*root, *link, *here, *files, *updated_at); same && *same)
        return PullSummary{files->size(), *updated_at, std::nullopt};
  } else {
    // The link has moved on: what uploads sent from its version before carried is of no more use.
    forget_sent_uploads(*root);
  }
  return PullSummary{taken->count, *updated_at, taken->changed_here};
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
  if (auto checked = check_server_files({}, *files); !checked) return std::move(checked).take_error();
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
    return err("Cannot create the folder '" + display_path(parent.filename()) + "' to download into: " +
               plain_reason(made.failure()));
  remove_cut_off_downloads(parent);

  const std::string folder_name = download_folder_name(project_name);
  int n = 1;
  fs::path target = parent / folder_name;
  for (;; target = parent / numbered(folder_name, ++n)) {
    if (!exists_no_matter_what(target)) break;
    auto link = read_cloud_link(target);
    if (!link || link->id != id) continue;
    // The earlier download of the same project. Edits made there since its last sync are never
    // written over: the folder opens as it is, and the open project's sync finds them and asks
    // before taking the cloud version.
    finish_cut_off_take(target);
    if (has_local_changes(target)) return display_path(target);
    auto taken = take_server_files(target, *files, {CloudLink{id, *updated_at, 0}, link->synced_at});
    if (!taken) return std::move(taken).take_error();
    return display_path(target);
  }

  // A new folder: written whole under a hidden name, then given its own name in one move.
  const fs::path writing = parent / new_download_name();
  FolderClaim claim(writing, "download");
  if (auto made = platform::make_folders(writing); !made) return cannot_write_folder(made.failure());
  const auto thrown_away = [&](Error error) -> Result<std::string> {
    if (auto above = platform::open_folder_at(parent)) (void)platform::remove_tree(*above, writing.filename().string());
    return error;
  };
  auto taken = take_server_files(writing, *files, {CloudLink{id, *updated_at, 0}, std::nullopt});
  if (!taken) return thrown_away(std::move(taken).take_error());
  auto above = platform::open_folder_at(parent);
  if (!above) return thrown_away(cannot_write_folder(above.failure()));
  for (;; target = parent / numbered(folder_name, ++n)) {
    auto named = platform::move_without_replacing(*above, writing.filename().string(), *above, target.filename().string());
    if (named) break;
    // A folder of that name came meanwhile: the next name is taken as a clash would be.
    if (named.failure().fault != platform::MoveFault::Taken) return thrown_away(cannot_write_folder(named.failure()));
  }
  (void)platform::flush_to_disk(*above);
  return display_path(target);
}

}  // namespace vellora
