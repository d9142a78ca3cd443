#pragma once
// The project link file (.vellora-cloud.json) and the files that travel to and from the server.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace vellora {

inline constexpr const char* kCloudLinkFileName = ".vellora-cloud.json";
// The folder in which a pull puts what comes down before it moves it into place (cloud_transfer.h).
inline constexpr const char* kPullStagingName = ".vellora-pull";
// What the folder's uploads not yet answered carried (cloud_sent.h).
inline constexpr const char* kSentUploadsFileName = ".vellora-cloud-sent.json";
inline constexpr std::uint64_t kUploadLimitBytes = 25ull * 1024 * 1024;

// Which server project a folder belongs to and when it was last synchronised.
struct CloudLink {
  std::string id;
  std::int64_t updated_at = 0;  // the server's version stamp of the last sync
  std::int64_t synced_at = 0;   // local time of the last sync, ms since 1970

  bool operator==(const CloudLink&) const = default;
};

// The folder's link, or none when the file is missing, unreadable or malformed.
std::optional<CloudLink> read_cloud_link(const std::filesystem::path& folder);
// The exact text of the link file.
std::string cloud_link_text(const CloudLink& link);
// Replaces the link file atomically (a temporary file renamed over it), so that an interrupted
// write never leaves the folder looking unlinked. Failure: "Cannot save sync state: {}".
Status write_cloud_link(const std::filesystem::path& folder, const CloudLink& link);
// "Cannot save sync state: {why}", the system's refusal said in words.
Error sync_state_unsaved(const Error& why);

// Milliseconds since 1970 from the wall clock, truncated; 0 before 1970.
std::int64_t now_millis();

// One transferred file: a project-relative path and the file's bytes in base64.
struct WireFile {
  std::string path;
  std::string content;
};

// The `files` member of a server reply (null when missing): objects {path, content} or
// [path, content] pairs. No value when anything is malformed, a `path` or `content` given twice
// in one object included (`repeated`: the repeated keys of the reply `value` was read from).
std::optional<std::vector<WireFile>> decode_wire_files(const Json& value, const RepeatedKeys& repeated);
Json wire_files_to_json(const std::vector<WireFile>& files);
// The `files` member of a server reply, or null when there is none. A reference into the reply,
// so that its repeated keys can still be asked about.
const Json& files_member(const Json& reply);

// Names that never travel to the server nor count as changes, in any folder: the link file and
// the record of uploads sent, a ".git" entry (a repository's own), the temporaries of interrupted
// saves and the folder in which a pull gathers its files. Other names that begin with "." (.gitignore, .latexmkrc) are ordinary
// project files, which a pull brings down.
bool is_kept_out_of_sync(std::string_view name);

// What the collector found about the names of the files it collected.
struct CollectedNames {
  // Every name on the way was UTF-8, so that each path names exactly the folder's file.
  bool every_name_utf8 = true;
  // Why two of the files would arrive as one on the server ("Cannot send 'a\xFF.tex' and
  // 'a\xFE.tex' to the server: ..."), when they would: names that differ only in bytes that are
  // not UTF-8, or in "\\" against "/".
  std::optional<std::string> arriving_as_one;
};

// Every file of the project below `root` for upload, sorted by path bytes: the names above and
// "node_modules" skipped (with their contents), links neither followed nor collected, build
// outputs and the `excluded` files left out; at most 25 MB of content. A name that is not UTF-8
// travels with U+FFFD in place of what cannot be read. Two files that would arrive as one fail
// the collection before anything is read, unless `names` is given to hear of it (and of names
// that are not UTF-8) instead.
Result<std::vector<WireFile>> collect_project_files(const std::filesystem::path& root,
                                                    const std::vector<std::filesystem::path>& excluded,
                                                    CollectedNames* names = nullptr);

// A server file that may be written: the path as sent, its parts ("a/./b" gives a, b) and its
// decoded bytes.
struct CheckedFile {
  std::string sent_path;
  std::vector<std::string> parts;
  std::string bytes;
};

// Checks a server's files before the first of them is written: a path that could reach outside
// the folder or harm it ("..", an absolute or drive prefix, a NUL, a part named like one of the
// names kept out of sync above, a symbolic link on the way), corrupt content, paths that clash
// with each other (one file sent twice with different bytes included) or with the file system's
// name limit, and, when `folder` is not empty, paths that meet an entry of the other kind there or
// a file that may not be replaced (read-only).
Result<std::vector<CheckedFile>> check_server_files(const std::filesystem::path& folder,
                                                    const std::vector<WireFile>& files);

// Writes a server's files into `folder` whole or not at all (cloud_transfer.h), after the checks
// above; answers the number of files. Replaces whatever the folder holds and writes no link.
Result<std::size_t> write_server_files(const std::filesystem::path& folder, const std::vector<WireFile>& files);

// "Unexpected server reply"
Error unexpected_server_reply();

// JSON texts that begin with a byte-order mark are not JSON here (the JSON library would skip it).
bool starts_with_bom(std::string_view text);

// A reply member that must be an integer fitting a signed 64-bit integer.
std::optional<std::int64_t> integer_member(const Json& object, const char* key);

}  // namespace vellora
