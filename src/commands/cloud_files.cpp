#include "commands/cloud_files.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "base/decode.h"
#include "base/os_error.h"
#include "base/utf8.h"
#include "commands/cloud_pull_layout.h"
#include "modules/base64.h"
#include "modules/build_artifacts.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;
namespace {

// The link file is a few dozen bytes; anything far larger is not one.
constexpr std::uint64_t kLinkFileLimit = 64 * 1024;

std::optional<CloudLink> link_from_json(const ParsedJson& parsed) {
  const Json& v = parsed.value;
  CloudLink link;
  if (v.is_array()) {
    if (v.size() != 3 || !v[0].is_string()) return std::nullopt;
    auto updated = decode::i64(v[1]);
    auto synced = decode::i64(v[2]);
    if (!updated || !synced) return std::nullopt;
    return CloudLink{v[0].get<std::string>(), *updated, *synced};
  }
  if (!v.is_object()) return std::nullopt;
  for (const char* key : {"id", "updatedAt", "syncedAt"})
    if (parsed.repeated.has(v, key)) return std::nullopt;
  auto id = v.find("id");
  if (id == v.end() || !id->is_string()) return std::nullopt;
  auto updated = integer_member(v, "updatedAt");
  auto synced = integer_member(v, "syncedAt");
  if (!updated || !synced) return std::nullopt;
  return CloudLink{id->get<std::string>(), *updated, *synced};
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// A relative path from the server split into its parts, or none when writing it could reach
// outside the folder or harm it: empty, absolute, a drive or other prefix, a leading "." part,
// any "..", a NUL (the system would cut the name there), or any part named like what sync keeps
// out: the link file (as the last part or as a folder on the way, where it would stand in the
// link's place), ".git" (a repository's settings and hooks run programs), the program's own
// temporaries. Names that merely begin with "." (.gitignore, .latexmkrc) are ordinary project
// files. Empty parts and "." parts after the first are dropped.
std::optional<std::vector<std::string>> safe_parts(const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  bool first = true;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    std::string part = path.substr(start, i - start);
    start = i + 1;
    if (part.empty()) continue;
    if (part == "." && !first) continue;
    first = false;
    if (part == "." || part == ".." || is_kept_out_of_sync(part)) return std::nullopt;
    if (part.size() >= 2 && part[1] == ':' && parts.empty()) return std::nullopt;  // a drive such as C:
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

Error refuse(const std::string& path) { return err("Refusing unsafe path from server: " + path); }

// Refuses an unsafe path, content that is not base64, and a path that already leads through a
// symbolic link in the folder (the writer checks again as it moves the file in, for links made
// meanwhile).
Result<CheckedFile> check_server_file(const fs::path& folder, const WireFile& file) {
  auto parts = safe_parts(file.path);
  if (!parts) return refuse(file.path);
  auto bytes = base64_decode(file.content);
  if (!bytes) return err("Corrupt file from server: " + file.path);
  if (folder.empty()) return CheckedFile{file.path, std::move(*parts), std::move(*bytes)};
  fs::path at = folder;
  for (const auto& part : *parts) {
    at /= part;
    auto info = platform::entry_info(at, platform::Links::DoNotFollow);
    if (!info) break;  // nothing there yet, nor below it
    if (info->kind == platform::EntryKind::Link) return refuse(file.path);
  }
  return CheckedFile{file.path, std::move(*parts), std::move(*bytes)};
}

// Two entries of a server's list that name one file (the same path, or two spellings of it) are
// one file when they hold the same bytes; with different bytes one of them would be lost, so the
// list is refused, naming both.
Status check_one_content_per_file(const std::vector<CheckedFile>& checked) {
  std::map<std::vector<std::string>, const CheckedFile*> seen;
  for (const auto& file : checked) {
    auto [at, first] = seen.emplace(file.parts, &file);
    if (first || at->second->bytes == file.bytes) continue;
    const std::string& earlier = at->second->sent_path;
    return cannot_write(file.sent_path, earlier == file.sent_path
                                            ? "the server sends two different files under this name"
                                            : "the server also sends " + earlier + ", a different file under the same name");
  }
  return ok_status();
}

}  // namespace

bool starts_with_bom(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF"; }

std::optional<std::int64_t> integer_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  auto value = decode::i64(*it);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<CloudLink> read_cloud_link(const fs::path& folder) {
  // Never through a link, never waiting on a pipe.
  auto text = platform::read_whole_file(folder / kCloudLinkFileName, {kLinkFileLimit, platform::Links::DoNotFollow});
  if (!text || !is_valid_utf8(*text) || starts_with_bom(*text)) return std::nullopt;
  auto parsed = parse_json(*text);
  if (!parsed) return std::nullopt;
  return link_from_json(*parsed);
}

std::string cloud_link_text(const CloudLink& link) {
  return "{\n  \"id\": " + to_json_text(Json(link.id)) + ",\n  \"updatedAt\": " + std::to_string(link.updated_at) +
         ",\n  \"syncedAt\": " + std::to_string(link.synced_at) + "\n}";
}

Status write_cloud_link(const fs::path& folder, const CloudLink& link) {
  auto written = platform::replace_file_atomically(folder / kCloudLinkFileName, cloud_link_text(link));
  if (!written) return sync_state_unsaved(written.failure());
  return ok_status();
}

Error sync_state_unsaved(const Error& why) { return err("Cannot save sync state: " + plain_reason(why)); }

std::int64_t now_millis() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(0, ms.count());
}

std::optional<std::vector<WireFile>> decode_wire_files(const Json& value, const RepeatedKeys& repeated) {
  if (!value.is_array()) return std::nullopt;
  std::vector<WireFile> files;
  files.reserve(value.size());
  for (const auto& item : value) {
    if (item.is_array()) {
      if (item.size() != 2 || !item[0].is_string() || !item[1].is_string()) return std::nullopt;
      files.push_back({item[0].get<std::string>(), item[1].get<std::string>()});
      continue;
    }
    if (!item.is_object()) return std::nullopt;
    auto path = item.find("path");
    auto content = item.find("content");
    if (path == item.end() || content == item.end() || !path->is_string() || !content->is_string())
      return std::nullopt;
    if (repeated.has(item, "path") || repeated.has(item, "content")) return std::nullopt;
    files.push_back({path->get<std::string>(), content->get<std::string>()});
  }
  return files;
}

const Json& files_member(const Json& reply) {
  static const Json none;
  if (!reply.is_object()) return none;
  auto it = reply.find("files");
  return it == reply.end() ? none : *it;
}

Json wire_files_to_json(const std::vector<WireFile>& files) {
  Json list = Json::array();
  for (const auto& f : files) list.push_back(Json{{"content", f.content}, {"path", f.path}});
  return list;
}

namespace {

Error project_too_large() { return err("The project is larger than 25 MB"); }

struct ListedFile {
  fs::path path;
  std::string relative;  // "a/b.tex", as it travels
  std::string shown;     // the same with the bytes that are not UTF-8 written out (\xFF)
};

// The one file a travelling path names once it arrives: "\\" is a separator there too, and empty
// parts fall away.
std::string arriving_as(std::string_view relative) {
  std::string path;
  std::string part;
  const auto end_part = [&] {
    if (part.empty()) return;
    path += (path.empty() ? "" : "/") + part;
    part.clear();
  };
  for (char c : relative) {
    if (c == '/' || c == '\\') end_part();
    else part += c;
  }
  end_part();
  return path;
}

// Why two files of the folder would arrive as one (names that differ only in bytes that are not
// UTF-8, or in "\\" against "/"), naming both; none when every file arrives as itself.
std::optional<std::string> files_arriving_as_one(const std::vector<ListedFile>& found) {
  std::vector<std::pair<std::string, const ListedFile*>> arrivals;
  arrivals.reserve(found.size());
  for (const auto& file : found) arrivals.emplace_back(arriving_as(file.relative), &file);
  std::sort(arrivals.begin(), arrivals.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->shown < b.second->shown;
  });
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    if (arrivals[i].first != arrivals[i - 1].first) continue;
    return "Cannot send '" + arrivals[i - 1].second->shown + "' and '" + arrivals[i].second->shown +
           "' to the server: both would arrive as '" + arrivals[i].first + "'. Rename one of them.";
  }
  return std::nullopt;
}

// The files to send, with their sizes added up: nothing is read before the whole project is known
// to fit. `names` tells what the names on the way were.
Result<std::vector<ListedFile>> list_upload_files(const fs::path& root, const std::vector<fs::path>& excluded,
                                                  CollectedNames& names) {
  struct Folder {
    fs::path path;
    std::string relative;  // "" for the root, else "a/b"
    std::string shown;     // the same, written out
  };
  std::vector<Folder> stack{{root, "", ""}};
  std::vector<ListedFile> found;
  std::uint64_t listed_total = 0;
  while (!stack.empty()) {
    Folder folder = std::move(stack.back());
    stack.pop_back();
    const auto cannot_read = [&](const Error& why) {
      const std::string shown = folder.relative.empty() ? "the project folder" : folder.relative;
      return err("Cannot read " + shown + ": " + plain_reason(why));
    };
    auto opened = platform::open_folder_at(folder.path);
    if (!opened) return cannot_read(opened.failure());
    auto entries = platform::list_folder(*opened);
    if (!entries) return cannot_read(entries.failure());
    for (const auto& entry : *entries) {
      const std::string name = sanitize_utf8(entry.name);
      if (name.empty() || is_kept_out_of_sync(entry.name) || name == "node_modules") continue;
      if (name != entry.name) names.every_name_utf8 = false;
      const std::string relative = folder.relative.empty() ? name : folder.relative + "/" + name;
      const std::string shown_name = escape_ill_formed_utf8(entry.name);
      const std::string shown = folder.shown.empty() ? shown_name : folder.shown + "/" + shown_name;
      const fs::path path = folder.path / entry.name;
      if (entry.kind == platform::EntryKind::Folder) {
        stack.push_back({path, relative, shown});
        continue;
      }
      // Links are neither followed nor collected; pipes and devices have no content to send.
      if (entry.kind != platform::EntryKind::File) continue;
      if (is_build_artifact(name)) continue;
      if (std::find(excluded.begin(), excluded.end(), path) != excluded.end()) continue;
      auto info = platform::entry_info(*opened, entry.name, platform::Links::DoNotFollow);
      if (!info || info->kind != platform::EntryKind::File) continue;  // gone or changed meanwhile
      listed_total += info->size;
      if (listed_total > kUploadLimitBytes) return project_too_large();
      found.push_back({path, relative, shown});
    }
  }
  names.arriving_as_one = files_arriving_as_one(found);
  return found;
}

// The listed files' contents, sorted by path, still within the limit as a whole.
Result<std::vector<WireFile>> read_upload_files(const std::vector<ListedFile>& listed) {
  std::vector<WireFile> files;
  files.reserve(listed.size());
  std::uint64_t total = 0;
  for (const auto& file : listed) {
    // A file that grew since the walk is read no further than the limit allows.
    auto bytes = platform::read_whole_file(file.path, {kUploadLimitBytes - total, platform::Links::DoNotFollow});
    if (!bytes) {
      if (bytes.failure().fault == platform::ReadFault::TooLarge) return project_too_large();
      if (bytes.failure().fault == platform::ReadFault::NotAFile) continue;  // swapped for a pipe meanwhile
      return err("Cannot read " + file.relative + ": " + plain_reason(bytes.failure()));
    }
    total += bytes->size();
    files.push_back({file.relative, base64_encode(*bytes)});
  }
  std::stable_sort(files.begin(), files.end(), [](const WireFile& a, const WireFile& b) { return a.path < b.path; });
  return files;
}

}  // namespace

Result<std::vector<WireFile>> collect_project_files(const fs::path& root, const std::vector<fs::path>& excluded,
                                                    CollectedNames* names) {
  CollectedNames found_names;
  auto listed = list_upload_files(root, excluded, found_names);
  if (!listed) return std::move(listed).take_error();
  if (names) *names = found_names;
  else if (found_names.arriving_as_one) return err(*found_names.arriving_as_one);
  return read_upload_files(*listed);
}

Result<std::vector<CheckedFile>> check_server_files(const fs::path& folder, const std::vector<WireFile>& files) {
  std::vector<CheckedFile> checked;
  checked.reserve(files.size());
  for (const auto& file : files) {
    auto one = check_server_file(folder, file);
    if (!one) return std::move(one).take_error();
    checked.push_back(std::move(one).value());
  }
  if (auto distinct = check_one_content_per_file(checked); !distinct) return std::move(distinct).take_error();
  std::vector<PlannedFile> planned;
  planned.reserve(checked.size());
  for (const auto& file : checked) planned.push_back({file.sent_path, file.parts});
  if (auto fits = check_server_layout(folder, planned); !fits) return std::move(fits).take_error();
  return checked;
}

Error unexpected_server_reply() { return err("Unexpected server reply"); }

bool is_kept_out_of_sync(std::string_view name) {
  // Compared without regard to ASCII case, as a Windows file system would resolve the names.
  return equals_ignoring_ascii_case(name, kCloudLinkFileName) || equals_ignoring_ascii_case(name, kSentUploadsFileName) ||
         equals_ignoring_ascii_case(name, ".git") ||
         equals_ignoring_ascii_case(name, kPullStagingName) || platform::is_write_temporary(name);
}

}  // namespace vellora
