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
  CloudLink from;
  std::vector<std::pair<std::string, std::int64_t>> sent;  // digest, read at
};

std::optional<SentRecord> read_record(const fs::path& root) {
  auto text = platform::read_whole_file(root / kSentUploadsFileName, {kRecordLimit, platform::Links::DoNotFollow});
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto parsed = parse_json(*text);
  if (!parsed || !parsed->value.is_object()) return std::nullopt;
  const Json& value = parsed->value;
  const auto from = value.find("from");
  const auto sent = value.find("sent");
  if (from == value.end() || sent == value.end() || !sent->is_array() || !from->is_object()) return std::nullopt;
  const auto id = from->find("id");
  const auto updated_at = integer_member(*from, "updatedAt");
  const auto synced_at = integer_member(*from, "syncedAt");
  if (id == from->end() || !id->is_string() || !updated_at || !synced_at) return std::nullopt;
  SentRecord record{CloudLink{id->get<std::string>(), *updated_at, *synced_at}, {}};
  for (const auto& item : *sent) {
    const auto digest = item.is_object() ? item.find("digest") : item.end();
    const auto read_at = integer_member(item, "readAt");
    if (digest == item.end() || !digest->is_string() || !read_at) return std::nullopt;
    record.sent.emplace_back(digest->get<std::string>(), *read_at);
  }
  return record;
}

}  // namespace

std::string files_digest(const std::vector<WireFile>& files) {
  std::vector<std::string_view> parts;
  parts.reserve(files.size() * 2);
  for (const auto& file : files) {
    parts.push_back(file.path);
    parts.push_back(file.content);
  }
  return sha256_hex_of_parts(parts);
}

void remember_sent_upload(const fs::path& root, const CloudLink& from, const std::vector<WireFile>& files,
                          std::int64_t read_at) {
  auto record = read_record(root);
  // Uploads sent from another version of the link tell nothing about this one.
  if (!record || record->from != from) record = SentRecord{from, {}};
  record->sent.emplace_back(files_digest(files), read_at);
  if (record->sent.size() > kSentUploadsKept)
    record->sent.erase(record->sent.begin(), record->sent.end() - kSentUploadsKept);
  Json sent = Json::array();
  for (const auto& [digest, at] : record->sent) sent.push_back(Json{{"digest", digest}, {"readAt", at}});
  const Json text{{"from", Json{{"id", from.id}, {"updatedAt", from.updated_at}, {"syncedAt", from.synced_at}}},
                  {"sent", std::move(sent)}};
  (void)platform::replace_file_atomically(root / kSentUploadsFileName, to_json_text(text));
}

std::optional<std::int64_t> sent_upload_read_at(const fs::path& root, const CloudLink& from, const std::string& digest) {
  const auto record = read_record(root);
  if (!record || record->from != from) return std::nullopt;
  for (auto it = record->sent.rbegin(); it != record->sent.rend(); ++it)
    if (it->first == digest) return it->second;
  return std::nullopt;
}

void forget_sent_uploads(const fs::path& root) {
  auto folder = platform::open_folder_at(root);
  if (folder) (void)platform::remove_entry(*folder, kSentUploadsFileName);
}

}  // namespace vellora
