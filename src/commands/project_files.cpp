// The file commands of the open project. Every path argument is resolved inside the project; the
// messages name the file as the project does (its path below the project folder, whatever form
// the interface sent) and say what the system refused in words (plain_reason).
#include <cerrno>

#include "base/json.h"
#include "base/os_error.h"
#include "base/utf8.h"
#include "commands/project.h"
#include "platform/files.h"
#include "platform/trash.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

struct Located {
  fs::path root;
  fs::path resolved;
};

Result<Located> locate(ProjectScope& scope, const std::string& path) {
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  auto resolved = resolve_in_project(*root, path);
  if (!resolved) return std::move(resolved).take_error();
  return Located{std::move(root).value(), std::move(resolved).value()};
}

bool exists_followed(const fs::path& path) { return platform::entry_info(path, platform::Links::Follow).ok(); }

// The file as messages name it: as the project does, quoted.
std::string named(const Located& at, const std::string& path) { return quoted(project_name(at.root, path, at.resolved)); }

// The folders on the way to a file could not be made (a file stands where one should be).
std::string folder_refusal(const std::string& shown, const Error& why) {
  return "Failed to create directory for " + shown + ": " + plain_reason(why);
}

// The refusal of a name that cannot be a file's: one that ends with '/' or whose last step is "."
// or "..", which name folders. The name keeps its last step as written, to show why.
std::optional<Error> names_no_file(const fs::path& root, const std::string& path) {
  std::string_view text = path;
  const size_t slash = text.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (!text.empty() && last.empty())
    return err(quoted(project_name(root, path) + "/") + " names no file: a file name cannot end with '/'");
  if (last == "." || last == "..") {
    const std::string folder = slash == std::string_view::npos ? std::string() : project_name(root, text.substr(0, slash));
    const std::string shown = folder.empty() || folder == "." ? std::string(last) : folder + "/" + std::string(last);
    return err(quoted(shown) + " names a folder, not a file");
  }
  return std::nullopt;
}

// The folder that will hold `target` (made with its missing ancestors, never through a link)
// and the name inside it. The root itself has no such folder inside the project.
struct Destination {
  platform::Folder folder;
  std::string name;
};

Result<Destination> prepare_destination(const Located& at) {
  if (at.resolved == at.root) return os_error(EISDIR);
  auto folder = platform::open_folder_beneath(at.root, at.resolved.parent_path(), true);
  if (!folder) return std::move(folder).take_error();
  return Destination{std::move(folder).value(), at.resolved.filename().string()};
}

// A save that says what it last read from or wrote to the file goes ahead only while the file
// still holds exactly that: anything else there was put by another program since, and writing
// would silently drop it. A file that is gone holds nothing to lose, and is written again.
// The interface knows the refusal by its text, which quotes the path as it was sent.
Status check_unchanged(const Destination& at, const std::string& path, const std::string& shown,
                       const std::string& expected) {
  auto on_disk = platform::read_whole_file(at.folder, at.name, {expected.size(), platform::Links::DoNotFollow});
  if (on_disk) return *on_disk == expected ? ok_status() : err(changed_on_disk_message(path));
  switch (on_disk.failure().fault) {
    case platform::ReadFault::Missing: return ok_status();
    case platform::ReadFault::TooLarge: return err(changed_on_disk_message(path));
    case platform::ReadFault::NotAFile: return err(shown + " is not a file");
    default: return err("Failed to write file " + shown + ": " + plain_reason(on_disk.failure()));
  }
}

// The requested entry itself when it is a symbolic link inside the project, so that deleting it
// removes the link and not what it points to.
std::optional<fs::path> link_itself(const fs::path& root, const std::string& requested) {
  std::string text = requested;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const size_t slash = text.rfind('/');
  const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  const std::string parent_text = slash == std::string::npos ? std::string() : text.substr(0, slash == 0 ? 1 : slash);
  auto parent = resolve_in_project(root, parent_text);
  if (!parent) return std::nullopt;
  const fs::path candidate = *parent / last;
  auto info = platform::entry_info(candidate, platform::Links::DoNotFollow);
  if (!info || info->kind != platform::EntryKind::Link) return std::nullopt;
  return candidate;
}

// Last '.' not in first position: the extension after it, else none.
std::optional<std::string_view> extension_of(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

constexpr std::uint64_t kMegabyte = 1'048'576;

// Rounded up, so that a file just above the limit never reads as the limit itself.
std::string whole_megabytes_up(std::uint64_t bytes) { return std::to_string(bytes / kMegabyte + (bytes % kMegabyte != 0)); }

// A NUL byte never stands in a source: images, archives, fonts, compressed streams and text in
// a two-byte encoding all hold them, and the editor cannot show a long run of them.
bool holds_nul(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }

std::string too_large_message(const std::string& shown, const std::string& size_text) {
  return shown + " is too large to open in the editor (" + size_text + "; it opens files of up to " +
         std::to_string(kEditorFileLimit / kMegabyte) + " MB)";
}

// The answer of write_file for the outcome of its write.
Result<std::string> answer_write(const std::string& path, const std::string& shown, const platform::WriteStatus& written) {
  if (written) return path;
  switch (written.failure().fault) {
    case platform::WriteFault::ReadOnly: return err(shown + " is read-only");
    case platform::WriteFault::Declined: return err(written.error());
    case platform::WriteFault::NoCopyKept:
      return err("Failed to write file " + shown +
                 ": it was left as it was, since it must be written in place (it has other names, or its folder "
                 "cannot be written) and no copy of it could be kept first in the program's own folder: " +
                 plain_reason(written.failure()));
    default: return err("Failed to write file " + shown + ": " + plain_reason(written.failure()));
  }
}

// The text of a file in UTF-16 begins with its byte-order mark, in either byte order.
bool is_utf16_text(std::string_view bytes) { return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"); }

}  // namespace

std::string changed_on_disk_message(const std::string& path) {
  return quoted(path) + " was changed on disk since you opened it.";
}

Result<FileContent> read_file(ProjectScope& scope, const std::string& path) {
  auto at = locate(scope, path);
  if (!at) return std::move(at).take_error();
  const std::string shown = named(*at, path);
  // From the root one name at a time: a link swapped in after the check is refused, not followed.
  // The size is judged on the opened file, before a byte is read.
  auto content = platform::read_file_beneath(at->root, at->resolved, {kEditorFileLimit});
  if (!content) {
    switch (content.failure().fault) {
      case platform::ReadFault::NotAFile: return err(shown + " is not a file");
      case platform::ReadFault::TooLarge:
        return err(too_large_message(shown, whole_megabytes_up(content.failure().size) + " MB"));
      default: return err("Failed to read file " + shown + ": " + plain_reason(content.failure()));
    }
  }
  if (is_utf16_text(*content))
    return err("Failed to read file " + shown +
               ": the file is UTF-16 text, and the editor opens UTF-8 text only; save it as UTF-8 to open it here");
  const std::string not_text = shown + " is not a text file, so it cannot be opened in the editor";
  if (holds_nul(*content)) return err(not_text);
  if (!is_valid_utf8(*content)) {
    // Text in another encoding than UTF-8 does not begin as a PDF does.
    if (content->starts_with("%PDF-")) return err(not_text);
    return err("Failed to read file " + shown + ": the file is not UTF-8 text");
  }
  // The answer bounds what the page is handed, not only the file: control bytes are written six
  // characters each, quotes, backslashes and line ends two.
  const std::uint64_t answer_size = json_string_size(*content);
  if (answer_size > kEditorFileLimit)
    return err(too_large_message(shown, "its text takes " + whole_megabytes_up(answer_size) + " MB to pass to the editor"));
  return FileContent{std::move(content).value(), path};
}

Result<std::string> write_file(ProjectScope& scope, const std::string& path, const std::string& content,
                               const std::optional<std::string>& expected) {
  auto at = locate(scope, path);
  if (!at) return std::move(at).take_error();
  const std::string shown = named(*at, path);
  auto destination = prepare_destination(*at);
  if (!destination) {
    if (at->resolved == at->root) return err("Failed to write file " + shown + ": " + plain_reason(destination.failure()));
    return err(folder_refusal(shown, destination.failure()));
  }
  auto& [folder, name] = *destination;
  if (!expected) return answer_write(path, shown, platform::replace_file_atomically(folder, name, content));
  // Judged before the temporary file is written, and again right before it takes the file's
  // place: another program's write that lands meanwhile is never replaced either.
  const auto unchanged = [&] { return check_unchanged(*destination, path, shown, *expected); };
  if (auto first_look = unchanged(); !first_look) return std::move(first_look).take_error();
  return answer_write(path, shown, platform::replace_file_atomically(folder, name, content, unchanged));
}

Result<std::string> create_file(ProjectScope& scope, const std::string& path) {
  auto at = locate(scope, path);
  if (!at) return std::move(at).take_error();
  if (auto refused = names_no_file(at->root, path)) return std::move(*refused);
  const std::string shown = named(*at, path);
  if (exists_followed(at->resolved)) return err(shown + " already exists; choose another name");
  auto destination = prepare_destination(*at);
  if (!destination) return err(folder_refusal(shown, destination.failure()));
  auto created = platform::create_new_file(destination->folder, destination->name);
  if (!created) return err("Failed to create file " + shown + ": " + plain_reason(created.failure()));
  return path;
}

Status create_directory(ProjectScope& scope, const std::string& path) {
  auto at = locate(scope, path);
  if (!at) return std::move(at).take_error();
  auto folder = platform::open_folder_beneath(at->root, at->resolved, true);
  if (!folder) return err("Failed to create directory " + named(*at, path) + ": " + plain_reason(folder.failure()));
  return ok_status();
}

Status delete_file(ProjectScope& scope, const std::string& path) {
  if (auto text = check_path_text(path); !text) return std::move(text).take_error();
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  // A link is deleted itself, whether or not what it points to exists.
  std::optional<fs::path> target = link_itself(*root, path);
  if (!target) {
    auto resolved = resolve_in_project(*root, path);
    if (!resolved) return std::move(resolved).take_error();
    if (*resolved == *root) return err("The project folder itself cannot be deleted from inside the app");
    if (!exists_followed(*resolved)) return err(quoted(project_name(*root, path, *resolved)) + " does not exist");
    target = std::move(resolved).value();
  }
  auto trashed = platform::move_to_trash(*target);
  if (!trashed) return err("Failed to delete " + quoted(project_name(*root, path, *target)) + ": " + plain_reason(trashed.failure()));
  return ok_status();
}

Result<bool> file_exists(ProjectScope& scope, const std::string& path) {
  auto at = locate(scope, path);
  if (!at) return std::move(at).take_error();
  return exists_followed(at->resolved);
}

Result<std::string> read_pdf(ProjectScope& scope, const std::string& path) {
  constexpr std::uint64_t kLimit = 268'435'456;
  auto at = locate(scope, path);
  if (!at) return std::move(at).take_error();
  const std::string shown = named(*at, path);
  const std::string file_name = at->resolved.filename().string();
  const auto extension = extension_of(file_name);
  if (!extension || !equals_ascii_nocase(*extension, "pdf")) return err(shown + " is not a PDF file");
  const auto too_large = [](std::uint64_t size) {
    return err("PDF is too large to preview (" + std::to_string(size / 1'048'576) + " MB)");
  };
  auto info = platform::entry_info(at->resolved, platform::Links::Follow);
  if (!info) return err("PDF not found " + shown + ": " + plain_reason(info.failure()));
  if (info->size > kLimit) return too_large(info->size);
  auto content = platform::read_file_beneath(at->root, at->resolved, {kLimit});
  if (!content) {
    switch (content.failure().fault) {
      case platform::ReadFault::NotAFile: return err(shown + " is not a file");
      case platform::ReadFault::TooLarge: return too_large(content.failure().size);
      default: return err("Failed to read PDF " + shown + ": " + plain_reason(content.failure()));
    }
  }
  if (content->compare(0, 5, "%PDF-") != 0 || content->size() < 5)
    return err(shown + " is not a valid PDF (missing %PDF header)");
  return std::move(content).value();
}

}  // namespace vellora
