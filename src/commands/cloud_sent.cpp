/*
 * Keeps a small JSON record, beside the link file, of the uploads sent from one link version or
 * one first-upload id, each as a digest of its files and the time they were read. read_record
 * checks the whole file and gives nothing if any part is malformed, and record_json writes it back
 * in the same shape. remember_sent_upload appends one entry and trims the list;
 * sent_upload_read_at and unanswered_first_upload only read the record; forget_sent_uploads
 * deletes it. Failures to read, write or remove never reach the caller.
 */
#include "commands/cloud_sent.h"

#include <string_view>

#include "base/json.h"
#include "base/utf8.h"
#include "modules/digest.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;
namespace {

// The record is a few hundred bytes; anything far larger is not one.
constexpr std::uint64_t kRecordLimit = 64 * 1024;

struct SentRecord {
  SentFrom from;
  std::vector<std::pair<std::string, std::int64_t>> sent;  // digest, read at
};

// An id this program makes for a new project: 36 characters, lower-case hex digits in groups of
// 8-4-4-4-12. Only such an id is ever taken from the record into a server path.
bool is_new_project_id(std::string_view id) {
  // Hyphens must sit at positions 8, 13, 18 and 23 and every other character must be 0-9 or a-f,
  // so an id with upper-case hex is rejected.
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// When "first" is present it decides alone: an invalid id there rejects the record even if a valid
// "from" is also present.
std::optional<SentFrom> from_of(const Json& value) {
  const auto first = value.find("first");
  if (first != value.end()) {
    if (!first->is_string() || !is_new_project_id(first->get<std::string>())) return std::nullopt;
    return SentFrom::first(first->get<std::string>());
  }
  const auto from = value.find("from");
  if (from == value.end() || !from->is_object()) return std::nullopt;
  const auto id = from->find("id");
  const auto updated_at = integer_member(*from, "updatedAt");
  const auto synced_at = integer_member(*from, "syncedAt");
  if (id == from->end() || !id->is_string() || !updated_at || !synced_at) return std::nullopt;
  return SentFrom::linked(CloudLink{id->get<std::string>(), *updated_at, *synced_at});
}

std::optional<SentRecord> read_record(const fs::path& root) {
  // Links are not followed and the size is capped, so a missing, linked or oversized file gives no
  // record.
  auto text = platform::read_whole_file(root / kSentUploadsFileName, {kRecordLimit, platform::Links::DoNotFollow});
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto parsed = parse_json(*text);
  if (!parsed || !parsed->value.is_object()) return std::nullopt;
  const Json& value = parsed->value;
  const auto from = from_of(value);
  const auto sent = value.find("sent");
  if (!from || sent == value.end() || !sent->is_array()) return std::nullopt;
  SentRecord record{*from, {}};
  for (const auto& item : *sent) {
    const auto digest = item.is_object() ? item.find("digest") : item.end();
    const auto read_at = integer_member(item, "readAt");
    // One bad entry makes the whole record unreadable instead of being skipped.
    if (digest == item.end() || !digest->is_string() || !read_at) return std::nullopt;
    record.sent.emplace_back(digest->get<std::string>(), *read_at);
  }
  return record;
}

Json record_json(const SentRecord& record) {
  Json sent = Json::array();
  for (const auto& [digest, at] : record.sent) sent.push_back(Json{{"digest", digest}, {"readAt", at}});
  Json text{{"sent", std::move(sent)}};
  // A SentFrom with a link writes only "from", and its first_id is not stored.
  if (const auto& link = record.from.link)
    text["from"] = Json{{"id", link->id}, {"updatedAt", link->updated_at}, {"syncedAt", link->synced_at}};
  else
    text["first"] = record.from.first_id;
  return text;
}

}  // namespace

std::string files_digest(const std::vector<WireFile>& files) {
  std::vector<std::string_view> parts;
  // Each file adds its path and then its content, in list order, so a reordered list gives a
  // different digest.
  parts.reserve(files.size() * 2);
  for (const auto& file : files) {
    parts.push_back(file.path);
    parts.push_back(file.content);
  }
  return sha256_hex_of_parts(parts);
}

void remember_sent_upload(const fs::path& root, const SentFrom& from, const std::vector<WireFile>& files,
                          std::int64_t read_at) {
  auto record = read_record(root);
  // Uploads sent from another version of the link tell nothing about this one.
  if (!record || record->from != from) record = SentRecord{from, {}};
  record->sent.emplace_back(files_digest(files), read_at);
  // With 8 kept, appending a ninth entry erases only the oldest, leaving the newest 8.
  if (record->sent.size() > kSentUploadsKept)
    record->sent.erase(record->sent.begin(), record->sent.end() - kSentUploadsKept);
  (void)platform::replace_file_atomically(root / kSentUploadsFileName, to_json_text(record_json(*record)));
}

std::optional<std::int64_t> sent_upload_read_at(const fs::path& root, const SentFrom& from, const std::string& digest) {
  const auto record = read_record(root);
  if (!record || record->from != from) return std::nullopt;
  // The search runs newest first, so when a digest appears twice the later read time is returned.
  for (auto it = record->sent.rbegin(); it != record->sent.rend(); ++it)
    if (it->first == digest) return it->second;
  return std::nullopt;
}

std::optional<std::string> unanswered_first_upload(const fs::path& root) {
  const auto record = read_record(root);
  // A record with a link has no first id, and an id stored under "first" has already been checked
  // by from_of.
  if (!record || record->from.link) return std::nullopt;
  return record->from.first_id;
}

void forget_sent_uploads(const fs::path& root) {
  auto folder = platform::open_folder_at(root);
  if (folder) (void)platform::remove_entry(*folder, kSentUploadsFileName);
}

}  // namespace vellora
