#pragma once
// Putting a server's files into a folder whole or not at all, and never over an edit made here.
//
// What comes down is first written into the folder's staging folder (`kPullStagingName`, which
// sync, the Explorer and the file listings leave out), flushed to the disk, and recorded there
// (a small journal) once all of it has arrived. Only then is each file moved into its place: the
// file it replaces is moved aside into the staging folder first and judged as it is right then
// (still as the last sync left it, and writable), so a save that lands at any moment before the
// move is never written over. When one file cannot be replaced, the files already moved go back
// and the folder keeps its earlier version. The link is written last, then the staging folder
// goes.
//
// A take cut off by the program's end (a closed window, a kill) leaves the staging folder: the
// next take into that folder, or the next opening of it as a project, finishes the moves when
// the journal says everything had arrived, and otherwise throws what had arrived away, asking
// nothing either way.
//
// Threads: blocking file work, run on the blocking pool by the commands; two takes into one
// folder never run at once (the second is refused).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "commands/cloud_files.h"

namespace vellora {

struct TakeRules {
  // The link written once every file is in place (its `synced_at` is set then); none: no link.
  std::optional<CloudLink> link;
  // The folder's last sync: a file written here since (as link status judges) stops the take
  // before anything is replaced. None: whatever the folder holds is replaced ("use the cloud
  // version").
  std::optional<std::int64_t> last_synced_at;
};

struct TakeOutcome {
  std::size_t count = 0;  // files put in place
  // When an edit made here stopped the take: the file, as the project names it ("a/b.tex").
  // Nothing was replaced then.
  std::optional<std::string> changed_here;
};

// Checks `files` against `folder` (check_server_files) and puts them in place as described above.
// Failures name the file as the server sent it: "Cannot write main.tex: {why}", or "Cannot save
// sync state: {why}" for the link; after a failure the folder holds what it held before.
Result<TakeOutcome> take_server_files(const std::filesystem::path& folder, const std::vector<WireFile>& files,
                                      const TakeRules& rules);

// Finishes, or throws away, what a take cut off by the program's end left in `folder`. Does
// nothing while a take into that folder runs. Failures leave it for the next time.
void finish_cut_off_take(const std::filesystem::path& folder);

// The claim of the writing of files, or of the link, into a folder.
inline constexpr std::string_view kTakeClaim = "take";

// Claims a folder for one writer at a time in this process, for one kind of work ("take", the
// writing of files into it; "download", a download's folder until it has its name); released
// when dropped.
class FolderClaim {
 public:
  FolderClaim(const std::filesystem::path& folder, std::string_view kind);
  ~FolderClaim();
  FolderClaim(const FolderClaim&) = delete;
  FolderClaim& operator=(const FolderClaim&) = delete;
  bool held() const { return held_; }

 private:
  std::string key_;
  bool held_ = false;
};

}  // namespace vellora
