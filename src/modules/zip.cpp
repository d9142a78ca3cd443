// The ZIP writer: libzip over a memory buffer, with a source callback per entry that reads its
// file through the platform's file operations when libzip asks for the bytes.
#include "modules/zip.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <limits>
#include <optional>
#include <vector>

#include "base/os_error.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

struct DosStamp {
  zip_uint16_t time;
  zip_uint16_t date;
};
constexpr DosStamp kFirstDosStamp{0x0000, 0x0021};                            // 1980-01-01 00:00:00
constexpr DosStamp kLastDosStamp{(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};  // 2107-12-31 23:59:58

// `seconds` since 1970 in this machine's local time, as the DOS fields hold it: years 1980 to
// 2107, seconds in steps of two.
DosStamp dos_stamp(std::int64_t seconds) {
  const auto moment = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!::localtime_r(&moment, &local) || local.tm_year < 80) return kFirstDosStamp;
  if (local.tm_year > 207) return kLastDosStamp;
  const int half_seconds = std::min(local.tm_sec, 59) / 2;  // a leap second is the one before
  return {static_cast<zip_uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | half_seconds),
          static_cast<zip_uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday)};
}

// The extended timestamp field (Unix time, UTC) with the modification time only, the same in the
// local and the central header. Its four bytes hold 1970 to 2038.
constexpr zip_uint16_t kExtendedTimestampId = 0x5455;
std::optional<std::array<zip_uint8_t, 5>> extended_timestamp(std::int64_t seconds) {
  if (seconds < 0 || seconds > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  const auto value = static_cast<std::uint32_t>(seconds);
  return std::array<zip_uint8_t, 5>{0x01, static_cast<zip_uint8_t>(value), static_cast<zip_uint8_t>(value >> 8),
                                    static_cast<zip_uint8_t>(value >> 16), static_cast<zip_uint8_t>(value >> 24)};
}
// Regular file, rw-r--r--, in the upper half of the external attributes.
constexpr zip_uint32_t kUnixFileAttributes = 0100644u << 16;
constexpr zip_int32_t kDeflateLevel = 6;

// Opens a file of the archive: never through a link in its last name, refused unless regular.
Result<platform::ReadableFile> open_entry_file(const fs::path& path) {
  auto file = platform::open_for_reading(path, platform::Links::DoNotFollow);
  if (file) return std::move(file).value();
  // A pipe or a device put in the file's place since it was listed has no content to save.
  if (file.failure().fault == platform::ReadFault::NotAFile) return err("it is no longer a regular file");
  return file.failure();
}

}  // namespace

// Reads one file of the archive when the ZIP writer asks for its bytes. A read failure is kept
// with its entry name for the answer. (Outside the anonymous namespace: ZipWriter::State holds
// these, and a member's type may not have less linkage than its class.)
struct ZipEntryReader {
  fs::path path;
  std::string entry_name;
  std::uint64_t size = 0;
  std::string* first_read_error = nullptr;
  std::optional<platform::ReadableFile> file;
  zip_error_t error{};

  zip_int64_t fail(const std::string& text) {
    if (first_read_error->empty()) *first_read_error = "Cannot read " + entry_name + ": " + text;
    zip_error_set(&error, ZIP_ER_READ, EIO);
    return -1;
  }
};

namespace {

zip_int64_t entry_reader_callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* reader = static_cast<ZipEntryReader*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: {
      auto file = open_entry_file(reader->path);
      if (!file) return reader->fail(plain_reason(file.failure()));
      reader->file = std::move(file).value();
      return 0;
    }
    case ZIP_SOURCE_READ: {
      zip_uint64_t done = 0;
      auto* out = static_cast<char*>(data);
      while (done < len) {
        auto n = platform::read_some(*reader->file, out + done, static_cast<std::size_t>(len - done));
        if (!n) return reader->fail(plain_reason(n.failure()));
        if (*n == 0) break;
        done += *n;
      }
      return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      reader->file.reset();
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
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&reader->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

struct ZipWriter::State {
  zip_error_t error{};
  zip_source_t* buffer = nullptr;
  zip_t* archive = nullptr;
  std::vector<std::unique_ptr<ZipEntryReader>> readers;
  std::string first_read_error;
};

ZipWriter::ZipWriter() : state_(std::make_unique<State>()) {
  State& s = *state_;
  zip_error_init(&s.error);
  s.buffer = zip_source_buffer_create(nullptr, 0, 0, &s.error);
  if (!s.buffer) return;
  s.archive = zip_open_from_source(s.buffer, ZIP_TRUNCATE, &s.error);
  if (!s.archive) {
    zip_source_free(s.buffer);
    s.buffer = nullptr;
    return;
  }
  zip_source_keep(s.buffer);  // the bytes are read from it after the archive is closed
}

ZipWriter::~ZipWriter() {
  if (state_->archive) zip_discard(state_->archive);
  if (state_->buffer) zip_source_free(state_->buffer);
  zip_error_fini(&state_->error);
}

Status ZipWriter::ready() const {
  if (!state_->archive) return err(zip_error_strerror(&state_->error));
  return ok_status();
}

Status ZipWriter::add_file(const std::string& entry_name, const fs::path& path, std::uint64_t size,
                          std::int64_t modified) {
  State& s = *state_;
  const auto cannot_add = [&](const std::string& why) { return err("Cannot add " + entry_name + " to the ZIP: " + why); };
  // Read access is checked now, so an unreadable file is reported in archive order.
  if (auto file = open_entry_file(path); !file) return err("Cannot read " + entry_name + ": " + plain_reason(file.failure()));

  auto reader = std::make_unique<ZipEntryReader>();
  reader->path = path;
  reader->entry_name = entry_name;
  reader->size = size;
  reader->first_read_error = &s.first_read_error;
  zip_error_init(&reader->error);
  zip_source_t* source = zip_source_function(s.archive, entry_reader_callback, reader.get());
  if (!source) return cannot_add(zip_strerror(s.archive));
  s.readers.push_back(std::move(reader));

  // Only a name with non-ASCII characters is marked as UTF-8; plain ASCII names stay unmarked.
  const bool ascii =
      std::all_of(entry_name.begin(), entry_name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const zip_int64_t index =
      zip_file_add(s.archive, entry_name.c_str(), source, ascii ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    std::string why = zip_strerror(s.archive);
    zip_source_free(source);
    return cannot_add(why);
  }
  const auto i = static_cast<zip_uint64_t>(index);
  const DosStamp stamp = dos_stamp(modified);
  if (zip_set_file_compression(s.archive, i, ZIP_CM_DEFLATE, kDeflateLevel) < 0 ||
      zip_file_set_dostime(s.archive, i, stamp.time, stamp.date, 0) < 0 ||
      zip_file_set_external_attributes(s.archive, i, 0, ZIP_OPSYS_UNIX, kUnixFileAttributes) < 0)
    return cannot_add(zip_strerror(s.archive));
  if (const auto field = extended_timestamp(modified);
      field && zip_file_extra_field_set(s.archive, i, kExtendedTimestampId, ZIP_EXTRA_FIELD_NEW, field->data(),
                                        static_cast<zip_uint16_t>(field->size()), ZIP_FL_LOCAL | ZIP_FL_CENTRAL) < 0)
    return cannot_add(zip_strerror(s.archive));
  return ok_status();
}

Result<std::string> ZipWriter::finish() {
  State& s = *state_;
  if (zip_close(s.archive) < 0) {
    std::string why = zip_strerror(s.archive);
    if (!s.first_read_error.empty()) return err(s.first_read_error);
    return err("Cannot finish the ZIP: " + why);
  }
  s.archive = nullptr;
  const auto cannot_finish = [&] { return err("Cannot finish the ZIP: " + std::string(zip_error_strerror(zip_source_error(s.buffer)))); };
  if (zip_source_open(s.buffer) < 0) return cannot_finish();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(s.buffer, &st) < 0 || !(st.valid & ZIP_STAT_SIZE)) {
    zip_source_close(s.buffer);
    return cannot_finish();
  }
  std::string bytes(st.size, '\0');
  const zip_int64_t n = zip_source_read(s.buffer, bytes.data(), st.size);
  zip_source_close(s.buffer);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return cannot_finish();
  return bytes;
}

}  // namespace vellora
