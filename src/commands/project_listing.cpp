// The explorer's folder listing and the flat file listing used for completion.
#include "base/os_error.h"
#include "base/utf8.h"
#include "commands/cloud_files.h"
#include "commands/project.h"
#include "modules/unicode_order.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

using platform::EntryKind;

// The text after the last '.' unless that '.' comes first; kept only when it is valid text.
std::optional<std::string> entry_extension(std::string_view raw_name) {
  const size_t dot = raw_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = raw_name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  return std::string(extension);
}


// --- the project file listing ---

constexpr unsigned kMaxDepth = 10;
constexpr size_t kMaxFiles = 5000;

bool is_skipped_folder(std::string_view name) {
  return name == "dist" || name == "target" || name == "__pycache__" || name == "node_modules" ||
         name.rfind("_minted", 0) == 0;
}

bool is_skipped_file(std::string_view name) {
  static const std::string_view kSkipped[] = {"gz",  "synctex", "fdb_latexmk", "aux", "log", "toc", "lof", "lot",
                                              "out", "fls",     "bbl",         "blg", "nav", "snm", "xdv", "bcf"};
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (auto skipped : kSkipped)
    if (extension == skipped) return true;
  return false;
}

struct PendingFolder {
  fs::path full;
  std::string shown_prefix;  // '/'-joined names as text
  std::string raw_prefix;    // the same names as raw bytes
  unsigned depth;
};

struct ListedFile {
  std::string shown;
  std::string raw;
};

std::string join_relative(const std::string& prefix, std::string_view name) {
  return prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);
}

}  // namespace

Result<DirectoryListing> list_directory(ProjectScope& scope, const std::string& path) {
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  auto resolved = resolve_in_project(*root, path);
  if (!resolved) return std::move(resolved).take_error();
  const std::string shown = "'" + project_name(*root, path, *resolved) + "'";
  auto info = platform::entry_info(*resolved, platform::Links::Follow);
  if (!info || info->kind != EntryKind::Folder) return err(shown + " is not a directory");
  auto folder = platform::open_folder_at(*resolved);
  if (!folder) return err("Failed to read directory " + shown + ": " + plain_reason(folder.failure()));
  auto entries = platform::list_folder(*folder);
  if (!entries) return err("Failed to read directory " + shown + ": " + plain_reason(entries.failure()));

  struct Listed {
    DirectoryEntry entry;
    std::string raw_name;
  };
  std::vector<Listed> listed;
  for (auto& entry : *entries) {
    const std::string name = sanitize_utf8(entry.name);
    // The link file and the record of uploads sent, our own temporaries of interrupted saves and
    // what a pull gathers before it moves it into place are never shown.
    if (name == kCloudLinkFileName || name == kSentUploadsFileName || name == kPullStagingName ||
        platform::is_write_temporary(entry.name))
      continue;
    // A pipe, a socket or a device is neither a folder nor a file that could be opened.
    const bool is_folder = entry.kind == EntryKind::Folder, is_file = entry.kind == EntryKind::File;
    listed.push_back({DirectoryEntry{name, join_shown_path(path, name), is_folder, is_file,
                                     entry_extension(entry.name)},
                      std::move(entry.name)});
  }
  // Folders first (links sort with files), then by name without regard to case.
  std::vector<Listed> folders, others;
  for (auto& item : listed) (item.entry.isDir ? folders : others).push_back(std::move(item));
  const auto text_of = [](const Listed& l) -> const std::string& { return l.entry.name; };
  const auto raw_of = [](const Listed& l) -> const std::string& { return l.raw_name; };
  sort_case_insensitive(folders, text_of, raw_of);
  sort_case_insensitive(others, text_of, raw_of);

  DirectoryListing listing;
  listing.path = path;
  listing.files.reserve(listed.size());
  for (auto* group : {&folders, &others})
    for (auto& item : *group) listing.files.push_back(std::move(item.entry));
  return listing;
}

std::vector<std::string> list_project_files(const fs::path& root) {
  std::vector<ListedFile> files;
  std::vector<PendingFolder> pending{{root, "", "", 0}};
  bool capped = false;
  while (!pending.empty() && !capped) {
    PendingFolder folder = std::move(pending.back());
    pending.pop_back();
    auto opened = platform::open_folder_at(folder.full);
    if (!opened) continue;  // unreadable folders contribute nothing
    auto entries = platform::list_folder(*opened);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      const std::string_view raw_name = entry.name;
      if (raw_name.empty() || raw_name.front() == '.') continue;  // hidden, and our own temporaries
      const std::string name = sanitize_utf8(raw_name);
      if (entry.kind == EntryKind::Link) continue;
      if (entry.kind == EntryKind::Folder) {
        if (folder.depth >= kMaxDepth || is_skipped_folder(name)) continue;
        pending.push_back({folder.full / std::string(raw_name), join_relative(folder.shown_prefix, name),
                           join_relative(folder.raw_prefix, raw_name), folder.depth + 1});
        continue;
      }
      if (is_skipped_file(name)) continue;
      files.push_back({join_relative(folder.shown_prefix, name), join_relative(folder.raw_prefix, raw_name)});
      if (files.size() >= kMaxFiles) {
        capped = true;
        break;
      }
    }
  }

  if (capped) {
    // A cut list is sorted by plain bytes.
    std::stable_sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
      if (int c = a.shown.compare(b.shown); c != 0) return c < 0;
      return a.raw < b.raw;
    });
  } else {
    sort_case_insensitive(files, [](const ListedFile& f) -> const std::string& { return f.shown; },
                          [](const ListedFile& f) -> const std::string& { return f.raw; });
  }
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (auto& file : files) paths.push_back(std::move(file.shown));
  return paths;
}

}  // namespace vellora
