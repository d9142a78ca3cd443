#include "commands/export.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "base/os_error.h"
#include "base/runtime.h"
#include "base/utf8.h"
#include "modules/build_artifacts.h"
#include "modules/scope.h"
#include "modules/url.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Every entry gets the same stamp, 1980-01-01 00:00:00, so archives of the same files are equal.
constexpr zip_uint16_t kDosDate = 0x0021;
constexpr zip_uint16_t kDosTime = 0x0000;
// Regular file, rw-r--r--, in the upper half of the external attributes.
constexpr zip_uint32_t kUnixFileAttributes = 0100644u << 16;
constexpr zip_int32_t kDeflateLevel = 6;

// A name as an archive entry component. Undecodable bytes become U+FFFD; so does every
// character an extractor could read as a separator or a drive, so that no entry name can
// climb out of the folder it is extracted into.
std::string entry_component(const std::string& raw, bool first) {
  std::string text = sanitize_utf8(raw);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool drive_colon = first && i == 1 && c == ':' &&
                             ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    if (c == '\\' || drive_colon) out += kReplacement;
    else out += c;
  }
  return out;
}

std::string join_entry_name(const std::vector<std::string>& components) {
  std::string name;
  for (const auto& c : components) {
    if (!name.empty()) name += '/';
    name += c;
  }
  return name;
}

bool is_skipped_name(const char* name) { return name[0] == '.' || std::strcmp(name, "node_modules") == 0; }

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

struct WalkedFile {
  std::vector<std::string> components;  // entry name components, the sort key
  ArchiveFile file;
};

// Reads one file of the archive when the ZIP writer asks for its bytes, so that only one
// file at a time is held in memory. A read failure is kept with its entry name for the answer.
struct EntryReader {
  std::string path;
  std::string entry_name;
  std::uint64_t size = 0;
  std::string* first_read_error = nullptr;
  int fd = -1;
  zip_error_t error{};

  zip_int64_t fail(int code) {
    if (first_read_error->empty())
      *first_read_error = "Cannot read " + entry_name + ": " + os_error_text(code);
    zip_error_set(&error, ZIP_ER_READ, code);
    return -1;
  }
};

// Opens a project file for reading without following a link in its last component: a file
// that was swapped for a link after the walk is not read through it.
int open_project_file(const std::string& path) {
  // Non-blocking, so that a pipe put in the file's place cannot stall the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return -code;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return -(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  return fd;
}

zip_int64_t entry_reader_callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* reader = static_cast<EntryReader*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: {
      const int fd = open_project_file(reader->path);
      if (fd < 0) return reader->fail(-fd);
      reader->fd = fd;
      return 0;
    }
    case ZIP_SOURCE_READ: {
      zip_uint64_t done = 0;
      auto* out = static_cast<char*>(data);
      while (done < len) {
        const ssize_t n = ::read(reader->fd, out + done, len - done);
        if (n < 0) {
          if (errno == EINTR) continue;
          return reader->fail(errno);
        }
        if (n == 0) break;
        done += static_cast<zip_uint64_t>(n);
      }
      return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_CLOSE:
      if (reader->fd >= 0) ::close(reader->fd);
      reader->fd = -1;
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      // The listed size lets the writer choose plain (not ZIP64) headers; the actual sizes and
      // checksum are taken from the bytes read.
      st->valid = ZIP_STAT_SIZE;
      st->size = reader->size;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&reader->error, data, len);
    case ZIP_SOURCE_FREE:
      if (reader->fd >= 0) ::close(reader->fd);
      reader->fd = -1;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&reader->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

std::string zip_error_text(zip_error_t* error) { return zip_error_strerror(error); }

// The archive under construction, in a memory buffer.
class ZipBuilder {
 public:
  ZipBuilder() {
    zip_error_init(&error_);
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error_);
    if (!buffer_) return;
    archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &error_);
    if (!archive_) {
      zip_source_free(buffer_);
      buffer_ = nullptr;
      return;
    }
    zip_source_keep(buffer_);  // the bytes are read from it after the archive is closed
  }
  ~ZipBuilder() {
    if (archive_) zip_discard(archive_);
    if (buffer_) zip_source_free(buffer_);
    zip_error_fini(&error_);
  }
  ZipBuilder(const ZipBuilder&) = delete;
  ZipBuilder& operator=(const ZipBuilder&) = delete;

  Status ready() {
    if (!archive_) return err(zip_error_text(&error_));
    return ok_status();
  }

  Status add(const ArchiveFile& file) {
    const std::string& name = file.entry_name;
    const auto cannot_add = [&](const std::string& why) { return err("Cannot add " + name + " to the ZIP: " + why); };
    // Read access is checked now, so an unreadable file is reported in archive order.
    const int fd = open_project_file(file.path.string());
    if (fd < 0) return err("Cannot read " + name + ": " + os_error_text(-fd));
    ::close(fd);

    auto reader = std::make_unique<EntryReader>();
    reader->path = file.path.string();
    reader->entry_name = name;
    reader->size = file.size;
    reader->first_read_error = &first_read_error_;
    zip_error_init(&reader->error);
    zip_source_t* source = zip_source_function(archive_, entry_reader_callback, reader.get());
    if (!source) return cannot_add(zip_strerror(archive_));
    readers_.push_back(std::move(reader));

    // Only a name with non-ASCII characters is marked as UTF-8; plain ASCII names stay unmarked.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ascii ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      std::string why = zip_strerror(archive_);
      zip_source_free(source);
      return cannot_add(why);
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_, i, ZIP_CM_DEFLATE, kDeflateLevel) < 0 ||
        zip_file_set_dostime(archive_, i, kDosTime, kDosDate, 0) < 0 ||
        zip_file_set_external_attributes(archive_, i, 0, ZIP_OPSYS_UNIX, kUnixFileAttributes) < 0)
      return cannot_add(zip_strerror(archive_));
    return ok_status();
  }

  Result<std::string> finish() {
    if (zip_close(archive_) < 0) {
      std::string why = zip_strerror(archive_);
      if (!first_read_error_.empty()) return err(first_read_error_);
      return err("Cannot finish the ZIP: " + why);
    }
    archive_ = nullptr;
    const auto cannot_finish = [&] { return err("Cannot finish the ZIP: " + zip_error_text(zip_source_error(buffer_))); };
    if (zip_source_open(buffer_) < 0) return cannot_finish();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer_, &st) < 0 || !(st.valid & ZIP_STAT_SIZE)) {
      zip_source_close(buffer_);
      return cannot_finish();
    }
    std::string bytes(st.size, '\0');
    const zip_int64_t n = zip_source_read(buffer_, bytes.data(), st.size);
    zip_source_close(buffer_);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return cannot_finish();
    return bytes;
  }

 private:
  zip_error_t error_{};
  zip_source_t* buffer_ = nullptr;
  zip_t* archive_ = nullptr;
  std::vector<std::unique_ptr<EntryReader>> readers_;
  std::string first_read_error_;
};

// "pdf" in any letter case after the last "." of the last component. A name whose only "." is
// its first character has no extension.
bool has_pdf_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return false;
  const std::string ext = name.substr(dot + 1);
  if (ext.size() != 3) return false;
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return lower(ext[0]) == 'p' && lower(ext[1]) == 'd' && lower(ext[2]) == 'f';
}

Result<std::string> read_pdf_bytes(const fs::path& root, const std::string& requested) {
  auto resolved = resolve_in_project(root, requested);
  if (!resolved) return std::move(resolved).take_error();
  if (!has_pdf_extension(*resolved)) return err("Only a PDF can be saved this way");
  const int fd = ::open(resolved->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return err("There is no PDF yet. Compile the document first.");
    return err("Cannot read the PDF: " + last_os_error_text());
  }
  std::string bytes;
  char chunk[65536];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return err("Cannot read the PDF: " + os_error_text(code));
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

Result<std::vector<ArchiveFile>> collect_archive_files(const fs::path& root) {
  struct Pending {
    fs::path dir;
    std::vector<std::string> components;
  };
  std::vector<Pending> pending{{root, {}}};
  std::vector<WalkedFile> walked;
  std::uint64_t total = 0;

  while (!pending.empty()) {
    Pending folder = std::move(pending.back());
    pending.pop_back();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.dir.c_str()));
    if (!dir) return err("Cannot read " + display_path(folder.dir) + ": " + last_os_error_text());
    const int dfd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
      const char* name = entry->d_name;
      if (is_skipped_name(name)) continue;  // also "." and ".."
      struct stat st {};
      // Links are looked at, never through; an entry that vanished meanwhile is skipped.
      if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(st.st_mode)) continue;
      auto components = folder.components;
      components.push_back(entry_component(name, components.empty()));
      if (S_ISDIR(st.st_mode)) {
        pending.push_back({folder.dir / name, std::move(components)});
        continue;
      }
      // Pipes, sockets and devices have no content to save (reading a pipe would wait forever).
      if (!S_ISREG(st.st_mode)) continue;
      if (is_build_artifact(name)) continue;
      total += static_cast<std::uint64_t>(st.st_size);
      if (total > kExportSizeLimit) return err("The project is larger than 200 MB");
      walked.push_back({std::move(components), {folder.dir / name, {}, static_cast<std::uint64_t>(st.st_size)}});
    }
  }
  if (walked.empty()) return err("The project has no files to save");

  // Component by component, by bytes: a/z.tex before a.tex, B.tex before a.tex.
  std::sort(walked.begin(), walked.end(),
            [](const WalkedFile& a, const WalkedFile& b) { return a.components < b.components; });
  std::vector<ArchiveFile> files;
  files.reserve(walked.size());
  for (auto& w : walked) {
    w.file.entry_name = join_entry_name(w.components);
    files.push_back(std::move(w.file));
  }
  return files;
}

Result<std::string> build_project_zip(const fs::path& root) {
  auto files = collect_archive_files(root);
  if (!files) return std::move(files).take_error();
  ZipBuilder zip;
  if (auto ready = zip.ready(); !ready) return err("Cannot finish the ZIP: " + ready.error());
  for (const auto& file : *files) {
    if (auto added = zip.add(file); !added) return std::move(added).take_error();
  }
  return zip.finish();
}

Result<std::string> build_export_bytes(const fs::path& root, const ExportKind& kind) {
  if (kind.variant == ExportKind::Variant::Zip) return build_project_zip(root);
  return read_pdf_bytes(root, kind.path);
}

Result<fs::path> export_destination(const std::string& dest) {
  auto url = parse_url(dest);
  // A one-letter "scheme" is a drive letter: C:\x.zip is a path.
  if (!url || url->scheme.size() < 2) return fs::path(dest);
  if (url->scheme != "file") return err("cannot use a URL to load files on desktop and iOS");
  // Only this machine's files: no host other than localhost, no NUL that would cut the path short.
  if (url->host && !url->host->empty() && *url->host != "localhost") return err("invalid file URL");
  std::string path;
  for (const auto& segment : url->path) {
    const std::string decoded = percent_decode(segment);
    if (decoded.find('\0') != std::string::npos) return err("invalid file URL");
    path += '/';
    path += decoded;
  }
  if (path.empty()) path = "/";
  return fs::path(path);
}

Result<std::uint64_t> write_export(const std::string& dest, const std::string& bytes) {
  auto path = export_destination(dest);
  if (!path) return err("Cannot create the file: " + path.error());
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return err("Cannot create the file: " + last_os_error_text());
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return err("Cannot write the file: " + os_error_text(code));
    }
    done += static_cast<size_t>(n);
  }
  // A failed close can be the first report of a write that did not reach the disk.
  if (::close(fd) != 0 && errno != EINTR) return err("Cannot write the file: " + last_os_error_text());
  return static_cast<std::uint64_t>(bytes.size());
}

Result<std::uint64_t> export_project(ProjectScope& scope, Runtime& runtime, const ExportKind& kind,
                                     const std::string& dest) {
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  Result<std::string> bytes = err("");
  try {
    bytes = runtime.blocking([&] { return build_export_bytes(*root, kind); });
  } catch (const std::exception& e) {
    return err(std::string("the export task failed: ") + e.what());
  }
  if (!bytes) return std::move(bytes).take_error();
  return write_export(dest, *bytes);
}

}  // namespace vellora
