// Opening a project folder: its name, its main file, the default projects folder, and the
// clean-up of what an interrupted save left: our own temporaries in it, a write in place to finish.
#include <algorithm>
#include <chrono>
#include <map>

#include "base/utf8.h"
#include "commands/cloud_transfer.h"
#include "commands/project.h"
#include "modules/document_head.h"
#include "modules/tex_file_search.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/unfinished_writes.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

// The extension of x.tex or x.ltx exactly (in lower case, the name more than a dot and it), or
// none. A .ltx file (a LaTeX source named so by custom, as manuals often are) may be a folder's
// root, but is never chosen as a fallback.
std::optional<std::string_view> tex_extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  if (extension != "tex" && extension != "ltx") return std::nullopt;
  return extension;
}

// How many of a folder's files are read to find its root: a folder of thousands of TeX files
// (or an adversarial one) costs no more than this many heads.
constexpr size_t kMainFileHeadsRead = 256;

struct Head {
  std::string text;  // at most kDocumentHeadBytes, and a line end past them that ends its last line
  HeadEnd end = HeadEnd::FileEnd;
};

// The head of a file, and whether the file goes on past it; none when it cannot be read.
std::optional<Head> read_head(const platform::Folder& folder, const std::string& name) {
  auto file = platform::open_for_reading(folder, name, platform::Links::Follow);
  if (!file) return std::nullopt;
  // One byte more than the head tells whether the file goes on.
  std::string text(kDocumentHeadBytes + 1, '\0');
  size_t filled = 0;
  while (filled < text.size()) {
    auto got = platform::read_some(*file, text.data() + filled, text.size() - filled);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    filled += *got;
  }
  const HeadEnd end = filled > kDocumentHeadBytes ? HeadEnd::Cut : HeadEnd::FileEnd;
  // A line end just past the limit ends the head's last line, which is then read whole.
  const bool last_line_ends = end == HeadEnd::Cut && (text[kDocumentHeadBytes] == '\n' || text[kDocumentHeadBytes] == '\r');
  text.resize(std::min(filled, kDocumentHeadBytes + (last_line_ends ? 1 : 0)));
  if (last_line_ends) text.back() = '\n';
  return Head{std::move(text), end};
}

// How many folders below the top level are listed to find the files that roots read.
constexpr size_t kMainFileFoldersListed = 256;

// The names of a folder's entries that TeX may read (all but folders, links followed), in the
// system's order.
FolderNames tex_readable_names(const platform::Folder& folder, const std::vector<platform::FolderEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    if (entry.kind == platform::EntryKind::Folder) continue;
    if (entry.kind != platform::EntryKind::File) {
      auto info = platform::entry_info(folder, entry.name, platform::Links::Follow);
      if (!info || info->kind == platform::EntryKind::Folder) continue;
    }
    names.push_back(entry.name);
  }
  return FolderNames(names);
}

// A temporary of ours that nobody has written to for this long belongs to a save that was cut
// short (the program was killed); a younger one may belong to a save still running.
constexpr std::chrono::seconds kStaleTemporaryAge{60};
constexpr unsigned kTemporarySearchDepth = 10;

// Removes the stale temporaries of interrupted saves from `root` and its folders (links not
// followed, dot folders and node_modules not entered). Failures are of no consequence.
void remove_stale_temporaries(const fs::path& root) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t stale_before = std::chrono::duration_cast<std::chrono::seconds>(now - kStaleTemporaryAge).count();
  struct Pending {
    platform::Folder folder;
    unsigned depth;
  };
  std::vector<Pending> pending;
  if (auto opened = platform::open_folder_at(root)) pending.push_back({std::move(opened).value(), 0});
  while (!pending.empty()) {
    Pending current = std::move(pending.back());
    pending.pop_back();
    auto entries = platform::list_folder(current.folder);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      if (entry.kind == platform::EntryKind::Folder) {
        if (entry.name.front() == '.' || entry.name == "node_modules" || current.depth >= kTemporarySearchDepth) continue;
        if (auto sub = platform::open_subfolder(current.folder, entry.name, false))
          pending.push_back({std::move(sub).value(), current.depth + 1});
        continue;
      }
      if (entry.kind != platform::EntryKind::File || !platform::is_write_temporary(entry.name)) continue;
      auto info = platform::entry_info(current.folder, entry.name, platform::Links::DoNotFollow);
      if (info && info->kind == platform::EntryKind::File && info->modified.seconds < stale_before)
        (void)platform::remove_entry(current.folder, entry.name);
    }
  }
}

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
  if (platform::is_regular_file_followed(folder / "main.tex")) return std::optional<std::string>("main.tex");
  const auto cannot_read = [](const std::string& why) { return err("Failed to read project directory: " + why); };
  auto opened = platform::open_folder_at(folder);
  if (!opened) return cannot_read(opened.error());
  auto entries = platform::list_folder(*opened);
  if (!entries) return cannot_read(entries.error());
  std::vector<std::string> names;
  for (const auto& entry : *entries) {
    const std::string_view name = entry.name;
    if (!tex_extension(name) || !is_valid_utf8(name)) continue;
    auto info = platform::entry_info(*opened, entry.name, platform::Links::Follow);
    if (!info || info->kind != platform::EntryKind::File) continue;
    names.emplace_back(name);
  }
  if (names.empty()) return std::optional<std::string>();
  std::sort(names.begin(), names.end());
  std::vector<std::string> listed;
  for (const auto& entry : *entries) listed.push_back(entry.name);
  std::sort(listed.begin(), listed.end());

  // A folder without main.tex often holds chapters, a preamble and examples beside its root.
  size_t heads_left = kMainFileHeadsRead;
  std::vector<MainFileCandidate> candidates;
  for (const auto& name : names) {
    MainFileCandidate candidate;
    candidate.name = name;
    if (heads_left > 0) {
      --heads_left;
      if (auto head = read_head(*opened, name)) {
        candidate.head = read_document_head(head->text, head->end);
        candidate.loose_whole_document = is_whole_document(head->text);
      }
    }
    candidate.root_only = tex_extension(name) == "ltx";
    const std::string pdf = name.substr(0, name.rfind('.')) + ".pdf";
    candidate.pdf_beside =
        std::binary_search(listed.begin(), listed.end(), pdf) && platform::is_regular_file_followed(folder / pdf);
    candidates.push_back(std::move(candidate));
  }
  // The folders that inputs lead to, each listed once and within a bound of their own.
  const FolderNames top_names = tex_readable_names(*opened, *entries);
  std::map<std::string, std::optional<FolderNames>> folders_below;
  size_t listings_left = kMainFileFoldersListed;
  const NamesOfFolder names_of = [&](const std::string& sub) -> const FolderNames* {
    if (sub.empty()) return &top_names;
    auto known = folders_below.find(sub);
    if (known == folders_below.end()) {
      if (listings_left == 0) return nullptr;
      --listings_left;
      std::optional<FolderNames> sub_names;
      if (auto opened_sub = platform::open_folder_beneath(folder, folder / sub, false))
        if (auto listed_sub = platform::list_folder(*opened_sub)) sub_names = tex_readable_names(*opened_sub, *listed_sub);
      known = folders_below.emplace(sub, std::move(sub_names)).first;
    }
    return known->second ? &*known->second : nullptr;
  };
  // Files that the roots read other than the top-level TeX files ("config/preamble.tex"), each read
  // once and within the same bound; a std::map keeps the heads where they are as it grows.
  std::map<std::string, std::optional<DocumentHead>> elsewhere;
  FolderReading reading;
  reading.find = [&](std::string_view written) { return find_tex_input(written, names_of); };
  reading.head_elsewhere = [&](const std::string& path) -> const DocumentHead* {
    auto known = elsewhere.find(path);
    if (known == elsewhere.end()) {
      if (heads_left == 0) return nullptr;
      --heads_left;
      const fs::path relative(path);
      auto sub = platform::open_folder_beneath(folder, folder / relative.parent_path(), false);
      auto head = sub ? read_head(*sub, relative.filename().string()) : std::nullopt;
      known = elsewhere.emplace(path, head ? std::optional(read_document_head(head->text, head->end)) : std::nullopt).first;
    }
    return known->second ? &*known->second : nullptr;
  };
  return choose_main_file(candidates, reading);
}

Result<Project> open_project(ProjectScope& scope, DbState& db, const std::string& path) {
  if (auto text = check_path_text(path); !text) return std::move(text).take_error();
  auto info = platform::entry_info(path, platform::Links::Follow);
  if (!info || info->kind != platform::EntryKind::Folder) return err("Project directory '" + path + "' does not exist");
  // A write in place cut off by a crash (while this project's drive was away, perhaps) is
  // finished before anything of the project is read.
  platform::finish_unfinished_writes();
  const std::string name = project_name_from_path(path);
  // A download into the folder cut off by the program's end is finished or undone first.
  finish_cut_off_take(path);
  auto main_file = find_main_file(path);
  if (!main_file) return std::move(main_file).take_error();
  remove_stale_temporaries(path);
  return set_root_and_record(scope, db, path, name, *main_file);
}

Result<std::string> default_projects_dir() {
  auto base = platform::documents_dir();
  if (!base) base = platform::home_dir();
  if (!base) return std::move(base).take_error();
  const fs::path folder = *base / "Vellora";
  if (auto made = platform::make_folders(folder); !made) return std::move(made).take_error();
  return display_path(folder);
}

}  // namespace vellora
