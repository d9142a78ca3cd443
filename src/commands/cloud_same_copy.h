#pragma once
// A cloud copy that holds exactly the files of the folder, byte for byte, leaves nothing to choose
// between them (an upload the server stored but whose answer was lost, or the same files sent from
// two devices): the link takes the cloud copy's version, and the folder counts as synced from the
// moment its files were read. Edits made after that moment still count as changes here. So does
// a cloud copy that holds exactly what one of the folder's unanswered uploads carried
// (cloud_sent.h), with the moment that upload read them: what was saved here since goes up as an
// ordinary upload. The same holds for the copy a first upload without an answer may have left
// under the id it went under: the unlinked folder is linked to it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "commands/cloud_connection.h"
#include "commands/cloud_files.h"
#include "commands/cloud_link_status.h"
#include "modules/scope.h"

namespace vellora {

// The folder's files as an upload reads them (`collect_project_files`), and the moment on the
// file clock before they were read.
struct FolderFiles {
  std::vector<WireFile> files;
  std::int64_t read_at = 0;
  // What the names were: a name that is not UTF-8 reads with U+FFFD in it, so no cloud path is
  // ever that name; and two files that would arrive as one may not be sent.
  CollectedNames names;
};

// Reads `root` for a comparison with its cloud copy.
Result<FolderFiles> read_folder_files(const std::filesystem::path& root);

// Whether a server's files are exactly `here`: the same distinct paths (the server's as a pull
// would write them) with the same bytes, none more, none less. A path that comes twice on either
// side, in whatever spelling, is never the same as anything.
bool same_files(const std::vector<WireFile>& here, const std::vector<WireFile>& cloud);

// When `cloud` (the files of the cloud copy at version `cloud_updated_at`) holds exactly the files
// of `here` (read from `root`) and the link is still `link`, writes the link {id,
// `cloud_updated_at`, `here.read_at`}. Answers whether it did.
Result<bool> take_version_if_same(const std::filesystem::path& root, const CloudLink& link, const FolderFiles& here,
                                  const std::vector<WireFile>& cloud, std::int64_t cloud_updated_at);

// How a cloud copy was found to be the folder's own.
enum class OwnCopy {
  None,     // it is not: the link is as it was
  Current,  // it holds the folder's files as they are now
  Sent,     // it holds what an unanswered upload carried; the folder changed since
};

// The cloud copy of the project linked as `link`, fetched and compared with `here` (read from
// `root`), then with the uploads sent from `link`. When it is the folder's own and the link is
// still `link`, the link takes the copy's version. Answers how, with the copy's record without
// its files. Fails when the copy cannot be fetched or read (the server's message, or "Unexpected
// server reply").
struct OwnCopyFound {
  OwnCopy how = OwnCopy::None;
  Json record;
  bool in_cloud = true;  // false: the server holds no project of that id
};
Result<OwnCopyFound> take_version_of_own_copy(const std::filesystem::path& root, const CloudLink& link,
                                              const FolderFiles& here, const ServerAuth& auth);

// The same for an unlinked folder whose first upload went under `id` without an answer: when the
// server's list holds that id, its copy is fetched and compared with `here` and with what the
// first uploads carried, and when it is the folder's own (and the folder is still unlinked) the
// folder is linked to it. `in_cloud` is false when the list does not hold the id.
Result<OwnCopyFound> take_first_upload_if_own(const std::filesystem::path& root, const std::string& id,
                                              const FolderFiles& here, const ServerAuth& auth);

// The same for the open project, on the person's request or at its opening: answers its link
// status afterwards, or "This project is not synced" without a link.
Result<LinkStatus> cloud_match_current(ProjectScope& scope, const ServerAuth& auth);

}  // namespace vellora
