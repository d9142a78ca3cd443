#pragma once
// What a folder's uploads carried while their answers are outstanding. An upload whose answer was
// lost may still have been stored by the server: its cloud copy then holds exactly the files the
// upload read, while the link still names the version before it. A digest of each upload's files
// and the moment they were read, kept from before it leaves until the link moves on, lets such a
// copy be recognised as the folder's own, however the folder changed since: the folder held those
// files at that moment, so the copy holds nothing of another device's, and what was changed here
// since is all that differs.
//
// Kept beside the link file (kSentUploadsFileName), never uploaded nor shown: a JSON object
// {"from": {"id", "updatedAt", "syncedAt"}, "sent": [{"digest", "readAt"}, ...]}, the link the
// uploads were sent from and the last kSentUploadsKept of them, oldest first. None of this ever
// fails a command: a record that cannot be written or read only means that a lost answer is not
// recognised, and the copy shows as the conflict it would have been.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/cloud_files.h"

namespace vellora {

inline constexpr std::size_t kSentUploadsKept = 8;

// The digest of a list of files, which must be sorted by path with no path twice (as the
// collector gives them): two lists have the same digest only when they hold the same paths with
// the same bytes.
std::string files_digest(const std::vector<WireFile>& files);

// Before an upload of `files`, read at `read_at`, leaves `root` while it is linked as `from`.
void remember_sent_upload(const std::filesystem::path& root, const CloudLink& from, const std::vector<WireFile>& files,
                          std::int64_t read_at);

// When the files were read for the latest upload sent from `root` while it was linked exactly as
// `from` whose files have `digest`; none when there is no such upload.
std::optional<std::int64_t> sent_upload_read_at(const std::filesystem::path& root, const CloudLink& from,
                                                const std::string& digest);

// Once the link has moved on, the uploads sent from the version before it are of no more use.
void forget_sent_uploads(const std::filesystem::path& root);

}  // namespace vellora
