#pragma once
// What a folder's uploads carried while their answers are outstanding. An upload whose answer was
// lost may still have been stored by the server: its cloud copy then holds exactly the files the
// upload read, while the link still names the version before it. A digest of each upload's files
// and the moment they were read, kept from before it leaves until the link moves on, lets such a
// copy be recognised as the folder's own, however the folder changed since: the folder held those
// files at that moment, so the copy holds nothing of another device's, and what was changed here
// since is all that differs.
//
// The same holds for a folder's first upload, which has no link yet: it is sent under a new id,
// and the record keeps that id, so that the next upload goes under it again instead of making a
// second cloud project of the same folder when the first was stored without an answer.
//
// Kept beside the link file (kSentUploadsFileName), never uploaded nor shown: a JSON object
// {"from": {"id", "updatedAt", "syncedAt"}, "sent": [{"digest", "readAt"}, ...]}, the link the
// uploads were sent from, or {"first": id, "sent": [...]} for first uploads, with the last
// kSentUploadsKept of them, oldest first. None of this ever fails a command: a record that cannot
// be written or read only means that a lost answer is not recognised, and the copy shows as the
// conflict (or the first upload goes under a new id) it would have been.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/cloud_files.h"

namespace vellora {

inline constexpr std::size_t kSentUploadsKept = 8;

// Where uploads were sent from: the folder's link, or, for a first upload, the new id it went
// under (a UUID in its text form).
struct SentFrom {
  std::optional<CloudLink> link;
  std::string first_id;

  static SentFrom linked(const CloudLink& link) { return {link, {}}; }
  static SentFrom first(std::string id) { return {std::nullopt, std::move(id)}; }
  bool operator==(const SentFrom&) const = default;
};

// The digest of a list of files, which must be sorted by path with no path twice (as the
// collector gives them): two lists have the same digest only when they hold the same paths with
// the same bytes.
std::string files_digest(const std::vector<WireFile>& files);

// Before an upload of `files`, read at `read_at`, leaves `root` from `from`.
void remember_sent_upload(const std::filesystem::path& root, const SentFrom& from, const std::vector<WireFile>& files,
                          std::int64_t read_at);

// When the files were read for the latest upload sent from `root` exactly from `from` whose files
// have `digest`; none when there is no such upload.
std::optional<std::int64_t> sent_upload_read_at(const std::filesystem::path& root, const SentFrom& from,
                                                const std::string& digest);

// The id the folder's unanswered first uploads went under; none when there is none (or the
// record names something that is not such an id).
std::optional<std::string> unanswered_first_upload(const std::filesystem::path& root);

// Once the link has moved on, the uploads sent from the version before it are of no more use.
void forget_sent_uploads(const std::filesystem::path& root);

}  // namespace vellora
