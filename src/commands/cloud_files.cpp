#include "commands/cloud_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include "base/decode.h"
#include "base/os_error.h"
#include "base/utf8.h"
#include "modules/base64.h"
#include "modules/build_artifacts.h"
#include "modules/uuid.h"

namespace vellora {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> read_whole(const fs::path& path, std::error_code& ec) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ec = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ec = std::error_code(errno, std::generic_category());
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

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

// A relative path from the server split into its parts, or none when it is unsafe: empty, absolute,
// a drive or other prefix, or holding a part that begins with "." (which covers "..", the link
// file and folders such as .git). Empty parts and "." parts after the first are dropped.
std::optional<std::vector<std::string>> safe_parts(const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return std::nullopt;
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
    if (part[0] == '.') return std::nullopt;
    if (part.size() >= 2 && part[1] == ':' && parts.empty()) return std::nullopt;  // a drive such as C:
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

Error refuse(const std::string& path) { return err("Refusing unsafe path from server: " + path); }

// Writes one file below `folder`, creating the parent folders one by one without ever following a
// symbolic link, so that a link planted in the project cannot redirect the write elsewhere.
Status write_one(const fs::path& folder, const std::vector<std::string>& parts, const std::string& sent_path,
                 const std::string& bytes) {
  auto dir = std::make_unique<Fd>(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir->fd < 0) return err(last_os_error_text());
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (::mkdirat(dir->fd, parts[i].c_str(), 0777) != 0 && errno != EEXIST) return err(last_os_error_text());
    int next = ::openat(dir->fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      if (errno == ELOOP) return refuse(sent_path);
      if (errno == ENOTDIR) {
        struct stat st {};
        if (::fstatat(dir->fd, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
          return refuse(sent_path);
      }
      return err(last_os_error_text());
    }
    dir = std::make_unique<Fd>(next);
  }
  fs::path target = folder;
  for (const auto& part : parts) target /= part;
  const std::string& name = parts.back();
  Fd file(::openat(dir->fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (file.fd < 0) {
    if (errno == ELOOP) return refuse(sent_path);
    return err("Cannot write " + target.string() + ": " + last_os_error_text());
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err("Cannot write " + target.string() + ": " + last_os_error_text());
    }
    done += static_cast<size_t>(n);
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
  std::error_code ec;
  auto text = read_whole(folder / kCloudLinkFileName, ec);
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
  const auto fail = [](int code) { return err("Cannot save sync state: " + os_error_text(code)); };
  const std::string text = cloud_link_text(link);
  const fs::path temporary = folder / (std::string(kCloudLinkFileName) + "." + new_uuid_v4() + ".tmp");
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return fail(code);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    return fail(code);
  }
  if (::rename(temporary.c_str(), (folder / kCloudLinkFileName).c_str()) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    return fail(code);
  }
  return ok_status();
}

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

Json wire_files_to_json(const std::vector<WireFile>& files) {
  Json list = Json::array();
  for (const auto& f : files) list.push_back(Json{{"content", f.content}, {"path", f.path}});
  return list;
}

Result<std::vector<WireFile>> collect_project_files(const fs::path& root, const std::vector<fs::path>& excluded) {
  struct Folder {
    fs::path path;
    std::string relative;  // "" for the root, else "a/b"
  };
  std::vector<Folder> stack{{root, ""}};
  std::vector<WireFile> files;
  std::uint64_t total = 0;
  while (!stack.empty()) {
    Folder folder = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder.path, ec);
    if (ec) return err("Cannot read " + folder.path.string() + ": " + os_error_text(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::directory_entry& entry = *it;
      const std::string name = sanitize_utf8(entry.path().filename().string());
      if (name.empty() || name[0] == '.' || name == "node_modules") continue;
      std::error_code type_ec;
      if (entry.is_symlink(type_ec) || type_ec) continue;
      const std::string relative = folder.relative.empty() ? name : folder.relative + "/" + name;
      if (entry.is_directory(type_ec)) {
        stack.push_back({entry.path(), relative});
        continue;
      }
      if (is_build_artifact(name)) continue;
      if (std::find(excluded.begin(), excluded.end(), entry.path()) != excluded.end()) continue;
      std::error_code read_ec;
      auto bytes = read_whole(entry.path(), read_ec);
      if (!bytes) return err("Cannot read " + entry.path().string() + ": " + os_error_text(read_ec));
      total += bytes->size();
      if (total > kUploadLimitBytes) return err("The project is larger than 25 MB");
      files.push_back({relative, base64_encode(*bytes)});
    }
  }
  std::stable_sort(files.begin(), files.end(), [](const WireFile& a, const WireFile& b) { return a.path < b.path; });
  return files;
}

Result<std::size_t> write_server_files(const fs::path& folder, const std::vector<WireFile>& files) {
  for (const auto& file : files) {
    auto parts = safe_parts(file.path);
    if (!parts) return refuse(file.path);
    auto bytes = base64_decode(file.content);
    if (!bytes) return err("Corrupt file from server: " + file.path);
    auto written = write_one(folder, *parts, file.path, *bytes);
    if (!written) return std::move(written).take_error();
  }
  return files.size();
}

Error unexpected_server_reply() { return err("Unexpected server reply"); }

}  // namespace vellora
