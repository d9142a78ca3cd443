#pragma once
// Projects and their files: the project records and recent list, opening a project, the file and
// folder commands of the open project, the listings, PDF reading and importing files.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "modules/database.h"
#include "modules/scope.h"

namespace vellora {

// A project folder as the interface sees it. Times are RFC 3339 UTC texts with six fraction digits.
struct Project {
  std::string id;    // random UUID v4, kept for the folder path for good
  std::string name;  // display name of the latest recording
  std::string path;  // the folder exactly as the caller gave it: the record's key
  std::optional<std::string> mainFile;
  std::string createdAt;
  std::string updatedAt;
  std::optional<std::string> lastOpenedAt;
};

// --- project records ----------------------------------------------------------------------------

// Upserts the `projects` row of `path` (keeping its id and creation time) and its recent entry.
// The caller holds the database lock and no other lock.
Result<Project> record_opened_project(sqlite3* conn, const std::string& path, const std::string& name,
                                      const std::optional<std::string>& main_file);

// Makes `path` the open project, then records it. When recording fails the previous root is put
// back, so the open project and the recorded one never disagree. Never holds both locks at once.
Result<Project> set_root_and_record(ProjectScope& scope, DbState& db, const std::string& path,
                                    const std::string& name, const std::optional<std::string>& main_file);

// Up to 20 recently opened projects whose folders still exist, newest opening first.
Result<std::vector<Project>> list_recent_projects(DbState& db);
// Drops a project from the recent list; its project row stays.
Status remove_recent_project(DbState& db, const std::string& id);

// --- opening --------------------------------------------------------------------------------------

// The last name of a path: empty and "." components do not count; none when nothing is left or
// the last component is "..".
std::optional<std::string_view> last_name_component(std::string_view path);
// `folder` as the interface sent it joined with `name`: no separator after an empty folder or one
// that already ends with '/'.
std::string join_shown_path(const std::string& folder, const std::string& name);

// The folder's last name component, or "Untitled" when there is none.
std::string project_name_from_path(const std::string& path);
// "main.tex" when present, else the folder's root among its top-level TeX files, its inputs looked
// up as TeX looks them up (`choose_main_file`), else none.
Result<std::optional<std::string>> find_main_file(const std::filesystem::path& folder);
Result<Project> open_project(ProjectScope& scope, DbState& db, const std::string& path);
// The default folder for new projects (created if missing), in display form.
Result<std::string> default_projects_dir();

// --- files of the open project --------------------------------------------------------------------

struct FileContent {
  std::string content;
  std::string path;  // as the interface sent it
};

struct DirectoryEntry {
  std::string name;
  std::string path;
  bool isDir = false;
  bool isFile = false;
  std::optional<std::string> extension;
};

struct DirectoryListing {
  std::vector<DirectoryEntry> files;
  std::string path;  // as the interface sent it
};

// The largest file the editor opens. Its text crosses to the page as one JSON answer and lives
// there several times over (the answer, the string, the editor's document and its line index),
// so a file of this size already costs the page a few hundred MB; source, bibliography and data
// files of real documents stay far below it.
inline constexpr std::uint64_t kEditorFileLimit = 32ull * 1024 * 1024;

// A text file of the project: refused when larger than kEditorFileLimit (judged on the opened
// file, before reading), when not a regular file, when its bytes are not UTF-8 text or hold a
// NUL, and when the answer carrying its text would be larger than kEditorFileLimit.
Result<FileContent> read_file(ProjectScope& scope, const std::string& path);
// The answers of write_file and create_file are the path as sent.
// With `expected` (the text the caller last read from or wrote to the file), nothing is written
// when the file now holds anything else: the answer is then changed_on_disk_message(path).
Result<std::string> write_file(ProjectScope& scope, const std::string& path, const std::string& content,
                               const std::optional<std::string>& expected = std::nullopt);
std::string changed_on_disk_message(const std::string& path);
Result<std::string> create_file(ProjectScope& scope, const std::string& path);
Status create_directory(ProjectScope& scope, const std::string& path);
Status delete_file(ProjectScope& scope, const std::string& path);
Result<bool> file_exists(ProjectScope& scope, const std::string& path);

Result<DirectoryListing> list_directory(ProjectScope& scope, const std::string& path);
// The project's files as '/'-separated paths relative to `root`, for completion. Never fails.
std::vector<std::string> list_project_files(const std::filesystem::path& root);

// The bytes of a PDF of the project.
Result<std::string> read_pdf(ProjectScope& scope, const std::string& path);
// Copies files from anywhere into a project folder under free names; answers the new paths.
Result<std::vector<std::string>> import_files(ProjectScope& scope, const std::vector<std::string>& sources,
                                              const std::string& dest_dir);

}  // namespace vellora
