// Unfinished writes in place on Linux: per write, the old text `<id>.old`, the new one `<id>.new`
// and the record `<id>.json` (written last, by renaming, so a record always has both texts),
// under a shared flock() of the folder while the write runs.
#include "platform/unfinished_writes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

#include "base/json.h"
#include "base/os_error.h"
#include "platform/file_io.h"
#include "platform/kept_texts.h"

namespace vellora::platform {
namespace fs = std::filesystem;
using namespace file_io;

namespace {

std::mutex data_dir_mutex;
fs::path kept_in;  // the data folder; empty: nothing is kept

fs::path records_folder() {
  std::lock_guard lock(data_dir_mutex);
  return kept_in.empty() ? fs::path() : kept_in / "unfinished-writes";
}

constexpr std::string_view kRecordSuffix = ".json";

struct RecordNames {
  std::string record, old_text, new_text, partial;
};
RecordNames names_of(const std::string& id) { return {id + ".json", id + ".old", id + ".new", id + ".part"}; }

// A path's bytes as hexadecimal digits: a path need not be UTF-8, and JSON text must be.
std::string hex_of(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::optional<std::string> bytes_of(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

// The bytes of `fd` at `offset`, up to `size`: fewer only at its end.
Result<std::size_t> read_at(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        retrying([&] { return ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done)); });
    if (n < 0) return system_error_now();
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Copies the whole of `from` into `to` at its current position.
Status copy_whole(int from, int to, std::string_view to_name, std::uint64_t& offset) {
  std::unique_ptr<char[]> buffer(new char[kFileIoPiece]);
  for (std::uint64_t at = 0;;) {
    auto n = read_at(from, buffer.get(), kFileIoPiece, at);
    if (!n) return std::move(n).take_error();
    if (*n == 0) return ok_status();
    if (auto w = write_pieces(to, to_name, offset, std::string_view(buffer.get(), *n)); !w) return w;
    at += *n;
  }
}

// Writes `text` (the file `from`) over `to` from its first byte, cuts `to` to it and syncs it.
Status put_over(int records, const std::string& from, int to, const std::string& to_name, std::uint64_t& offset) {
  OsHandle text(retrying([&] { return ::openat(records, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
  if (!text.valid()) return system_error_now();
  if (::lseek(to, 0, SEEK_SET) != 0) return system_error_now();
  offset = 0;
  if (auto copied = copy_whole(fd_of(text), to, to_name, offset); !copied) return copied;
  if (retrying([&] { return ::ftruncate(to, static_cast<off_t>(offset)); }) != 0) return system_error_now();
  return sync_file(to, to_name);
}

void remove_names(int records, const std::vector<std::string>& names) {
  for (const auto& name : names) ::unlinkat(records, name.c_str(), 0);
}

// The path of the open folder `dir`, as the system names it now.
Result<std::string> path_of_folder(int dir) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
  std::string path(4096, '\0');
  const ssize_t n = ::readlink(link, path.data(), path.size());
  if (n < 0) return system_error_now();
  if (static_cast<std::size_t>(n) == path.size()) return system_error(ENAMETOOLONG);
  path.resize(static_cast<std::size_t>(n));
  return path;
}

}  // namespace

// ---- keeping a write in place -------------------------------------------------------------------

Status file_io::UnfinishedWrite::put_new(int fd, const std::string& name, std::uint64_t& offset) const {
  OsHandle text(
      retrying([&] { return ::openat(records(), names_of(id_).new_text.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
  if (!text.valid()) return system_error_now();
  return copy_whole(fd_of(text), fd, name, offset);
}

bool file_io::UnfinishedWrite::put_old_back(int fd, const std::string& name) const {
  std::uint64_t offset = 0;
  return put_over(records(), names_of(id_).old_text, fd, name, offset).ok();
}

void file_io::UnfinishedWrite::forget() {
  if (!kept()) return;
  const RecordNames names = names_of(id_);
  // The record first: without it the texts are only left-overs.
  remove_names(records(), {names.record, names.old_text, names.new_text});
  records_.reset();
}

Result<UnfinishedWrite> file_io::keep_unfinished_write(int dir, const std::string& name, int target, bool readable,
                                                       const ContentWriter& write_content) {
  const fs::path folder = records_folder();
  if (folder.empty() || !readable) return UnfinishedWrite();
  const auto cannot_keep = [&](const Error& why) {
    return Error{"no copy of it could be kept in " + folder.string() + " while it is written in place: " + why.message,
                 why.os_code};
  };
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return cannot_keep(last_os_error());
  OsHandle records(retrying([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!records.valid()) return cannot_keep(last_os_error());
  if (retrying([&] { return ::flock(fd_of(records), LOCK_SH); }) != 0) return cannot_keep(last_os_error());
  auto where = path_of_folder(dir);
  if (!where) return cannot_keep(where.failure());
  struct stat st {};
  if (::fstat(target, &st) != 0) return cannot_keep(last_os_error());

  const std::string id = temporary_name().substr(kWriteTemporaryPrefix.size());
  const RecordNames names = names_of(id);
  UnfinishedWrite kept(std::move(records), id);
  const int at = kept.records();
  // Each text is written to a file of its own, synced, before the record names them.
  const auto keep_text = [&](const std::string& text_name, const ContentWriter& write) -> Result<std::uint64_t> {
    OsHandle out(retrying(
        [&] { return ::openat(at, text_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }));
    if (!out.valid()) return system_error_now();
    std::uint64_t size = 0;
    if (auto written = write(fd_of(out), text_name, size); !written) return std::move(written).take_error();
    if (auto synced = sync_file(fd_of(out), text_name); !synced) return std::move(synced).take_error();
    return size;
  };
  const auto kept_all = [&]() -> Status {
    auto old_size = keep_text(names.old_text, [&](int fd, const std::string& text_name, std::uint64_t& offset) {
      return copy_whole(target, fd, text_name, offset);
    });
    if (!old_size) return std::move(old_size).take_error();
    auto new_size = keep_text(names.new_text, write_content);
    if (!new_size) return std::move(new_size).take_error();
    OrderedJson record;
    record["folder"] = hex_of(*where);
    record["name"] = hex_of(name);
    record["device"] = static_cast<std::uint64_t>(st.st_dev);
    record["inode"] = static_cast<std::uint64_t>(st.st_ino);
    record["oldSize"] = *old_size;
    record["newSize"] = *new_size;
    const std::string text = record.dump();
    auto written = keep_text(names.partial, [&](int fd, const std::string& text_name, std::uint64_t& offset) {
      return write_pieces(fd, text_name, offset, text);
    });
    if (!written) return std::move(written).take_error();
    if (::renameat(at, names.partial.c_str(), at, names.record.c_str()) != 0) return system_error_now();
    if (retrying([&] { return ::fsync(at); }) != 0) return system_error_now();
    return ok_status();
  };
  if (auto done = kept_all(); !done) {
    remove_names(at, {names.record, names.partial, names.old_text, names.new_text});
    return cannot_keep(done.failure());
  }
  return kept;
}

// ---- finishing what a crash cut short -------------------------------------------------------------

void keep_unfinished_writes_in(const fs::path& data_dir) {
  std::lock_guard lock(data_dir_mutex);
  kept_in = data_dir;
}

namespace {

struct Record {
  std::string folder;
  std::string name;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t old_size = 0;
  std::uint64_t new_size = 0;
};

std::optional<Record> read_record(const Folder& records, const std::string& file_name) {
  auto text = read_whole_file(records, file_name, {64 * 1024, Links::DoNotFollow});
  if (!text) return std::nullopt;
  auto parsed = parse_json(*text);
  if (!parsed || !parsed->value.is_object()) return std::nullopt;
  const Json& json = parsed->value;
  const auto unsigned_at = [&](const char* key) -> std::optional<std::uint64_t> {
    auto found = json.find(key);
    if (found == json.end() || !found->is_number_unsigned()) return std::nullopt;
    return found->get<std::uint64_t>();
  };
  const auto bytes_at = [&](const char* key) -> std::optional<std::string> {
    auto found = json.find(key);
    if (found == json.end() || !found->is_string()) return std::nullopt;
    return bytes_of(found->get<std::string>());
  };
  auto folder = bytes_at("folder");
  auto name = bytes_at("name");
  auto device = unsigned_at("device"), inode = unsigned_at("inode");
  auto old_size = unsigned_at("oldSize"), new_size = unsigned_at("newSize");
  if (!folder || !name || name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
      !device || !inode || !old_size || !new_size)
    return std::nullopt;
  return Record{*folder, *name, *device, *inode, *old_size, *new_size};
}

// How many leading bytes two open files share, up to `limit`.
Result<std::uint64_t> common_start(int a, int b, std::uint64_t limit) {
  std::unique_ptr<char[]> left(new char[kFileIoPiece]), right(new char[kFileIoPiece]);
  std::uint64_t same = 0;
  while (same < limit) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kFileIoPiece, limit - same));
    auto l = read_at(a, left.get(), want, same);
    if (!l) return std::move(l).take_error();
    auto r = read_at(b, right.get(), want, same);
    if (!r) return std::move(r).take_error();
    const std::size_t n = std::min(*l, *r);
    const auto differs = std::mismatch(left.get(), left.get() + n, right.get());
    same += static_cast<std::uint64_t>(differs.first - left.get());
    if (differs.first != left.get() + n || n < want) break;
  }
  return same;
}

// Whether bytes `from` to `to` of two open files are the same.
Result<bool> same_between(int a, int b, std::uint64_t from, std::uint64_t to) {
  std::unique_ptr<char[]> left(new char[kFileIoPiece]), right(new char[kFileIoPiece]);
  for (std::uint64_t at = from; at < to;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kFileIoPiece, to - at));
    auto l = read_at(a, left.get(), want, at);
    if (!l) return std::move(l).take_error();
    auto r = read_at(b, right.get(), want, at);
    if (!r) return std::move(r).take_error();
    if (*l != want || *r != want || !std::equal(left.get(), left.get() + want, right.get())) return false;
    at += want;
  }
  return true;
}

// Whether the file holds what a write of `new_text` over `old_text` leaves when it is cut off:
// the new text's first k bytes (k at least 1), then the old text's from k to its end, or, once k
// has passed the old text's end, nothing more. Either text whole is not a cut-off write.
Result<bool> cut_off(int file, std::uint64_t size, int old_text, const Record& record, int new_text) {
  if (size > std::max(record.old_size, record.new_size)) return false;
  auto shared = common_start(file, new_text, std::min(size, record.new_size));
  if (!shared) return std::move(shared).take_error();
  const std::uint64_t k = *shared;
  if (k == size && size == record.new_size) return false;  // the new text, whole
  if (size == record.old_size) {
    auto old_whole = same_between(file, old_text, 0, size);
    if (!old_whole) return std::move(old_whole).take_error();
    if (*old_whole) return false;
  }
  if (k == 0) return false;
  if (k == size) return size >= record.old_size;
  if (size != record.old_size) return false;
  return same_between(file, old_text, k, size);
}

// The file went before its write could be judged: another name of it may hold it torn, and its
// texts may be the only whole copies, so they are kept where the person can find them (and the
// program says so). False, and the record stays, when they cannot be kept now.
bool keep_texts_of(const Folder& records, const RecordNames& names, const Record& record) {
  auto kept = keep_texts_of_lost_write(records_folder().parent_path(), fd_of(records.handle()), names.old_text,
                                       names.new_text, record.folder, record.name);
  if (!kept) return false;
  std::fprintf(stderr,
               "vellora: '%s/%s' was being saved in place when the program stopped, and another program has "
               "removed or replaced it since; both texts are kept in '%s'\n",
               record.folder.c_str(), record.name.c_str(), kept->c_str());
  return true;
}

// Finishes one record's write where it was cut off; false when the record must stay.
bool finish_record(const Folder& records, const std::string& id) {
  const RecordNames names = names_of(id);
  const int at = fd_of(records.handle());
  auto record = read_record(records, names.record);
  if (!record) return true;
  OsHandle old_text(retrying([&] { return ::openat(at, names.old_text.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
  OsHandle new_text(retrying([&] { return ::openat(at, names.new_text.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
  struct stat old_st {}, new_st {};
  if (!old_text.valid() || !new_text.valid() || ::fstat(fd_of(old_text), &old_st) != 0 ||
      ::fstat(fd_of(new_text), &new_st) != 0 || static_cast<std::uint64_t>(old_st.st_size) != record->old_size ||
      static_cast<std::uint64_t>(new_st.st_size) != record->new_size)
    return true;

  OsHandle folder(retrying([&] { return ::open(record->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!folder.valid()) return false;  // not reachable now: perhaps a drive not mounted
  struct stat seen {};
  if (::fstatat(fd_of(folder), record->name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT && keep_texts_of(records, names, *record);
  const auto same_file = [&](const struct stat& st) {
    return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == record->device &&
           static_cast<std::uint64_t>(st.st_ino) == record->inode;
  };
  // Replaced since: what is there now is newer, and stays.
  if (!same_file(seen)) return keep_texts_of(records, names, *record);
  OsHandle file(retrying([&] {
    return ::openat(fd_of(folder), record->name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }));
  if (!file.valid()) return false;
  struct stat st {};
  if (::fstat(fd_of(file), &st) != 0) return false;
  if (!same_file(st)) return keep_texts_of(records, names, *record);
  ::fcntl(fd_of(file), F_SETFL, ::fcntl(fd_of(file), F_GETFL) & ~O_NONBLOCK);

  auto torn = cut_off(fd_of(file), static_cast<std::uint64_t>(st.st_size), fd_of(old_text), *record, fd_of(new_text));
  if (!torn) return false;
  if (!*torn) return true;
  std::uint64_t written = 0;
  return put_over(at, names.new_text, fd_of(file), record->name, written).ok();
}

}  // namespace

void finish_unfinished_writes() {
  const fs::path folder = records_folder();
  if (folder.empty()) return;
  auto records = open_folder_at(folder);
  if (!records) return;
  const int at = fd_of(records->handle());
  // Taken alone: a write in place that runs now keeps its record, and everything waits for next time.
  if (::flock(at, LOCK_EX | LOCK_NB) != 0) return;
  auto entries = list_folder(*records);
  if (!entries) return;
  std::set<std::string> staying;
  for (const auto& entry : *entries) {
    if (entry.kind != EntryKind::File || !entry.name.ends_with(kRecordSuffix)) continue;
    const std::string id = entry.name.substr(0, entry.name.size() - kRecordSuffix.size());
    if (!finish_record(*records, id)) staying.insert(id);
  }
  // The records dealt with, and the left-overs of writes cut off before their record was
  // complete or after it went.
  for (const auto& entry : *entries) {
    const std::string id = entry.name.substr(0, entry.name.find('.'));
    if (entry.kind == EntryKind::File && !staying.contains(id)) ::unlinkat(at, entry.name.c_str(), 0);
  }
}

}  // namespace vellora::platform
