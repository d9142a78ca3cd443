#pragma once
// Moving and removing whole entries inside open folders, for writes of many files that must land
// whole or not at all: the files are written aside first and then moved into their places one
// by one, each move refusing to replace what it finds there.
//
// Assumptions: both folders of a move lie on one file system (a move never copies). No call
// follows a symbolic link: a link is moved or removed as the entry it is.
//
// Threads: every function may be called from any thread. Tests can make a move fail, or end the
// process just before one, through `ScopedMoveFaults`, as platform/file_faults.h does for writes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_faults.h"
#include "platform/files.h"

namespace vellora::platform {

// Why a move failed: the source is missing, the target's name is taken, a folder this process
// may not write refused it, or anything else (the system's text).
enum class MoveFault { Missing, Taken, Refused, Other };
struct MoveError : Error {
  MoveFault fault = MoveFault::Other;
};

// Moves the entry `from_name` of `from` to the name `to_name` in `to`, only while nothing (not
// even a dangling link) has that name; the move is atomic.
Result<Unit, MoveError> move_without_replacing(const Folder& from, const std::string& from_name, const Folder& to,
                                               const std::string& to_name);

// Removes the folder `name` of `folder` with everything in it, links removed, never followed.
Status remove_tree(const Folder& folder, const std::string& name);

// Removes the folder `name` of `folder` when it is empty; otherwise leaves it.
void remove_folder_if_empty(const Folder& folder, const std::string& name);

// Whether this process's user may write the existing file `name` (its permissions, or the
// immutable flag); root may.
bool may_write(const Folder& folder, const std::string& name);
bool may_write(const std::filesystem::path& path);

// How many names the file `name` of `folder` has (its hard links); 0 when it cannot be looked at.
std::uint64_t name_count(const Folder& folder, const std::string& name);

// Sets the modification time of the entry `name` of `folder` (not through a link) to `ms` after
// 1970.
Status set_modified_time(const Folder& folder, const std::string& name, std::int64_t ms);

// Puts a written file's bytes, or a folder's entries, on the disk before the call returns.
Status flush_to_disk(const WritableFile& file);
Status flush_to_disk(const Folder& folder);

// Gives a created file exactly these permission bits (the creation mask does not apply).
Status set_permissions(const WritableFile& file, std::uint32_t permissions);

// A test seam: `hook` is asked before each move with the name it moves (its source's last name);
// a fault it answers fails the move as the system would. The program itself never installs one.
using MoveFaultHook = std::function<std::optional<SimulatedFault>(std::string_view name)>;
class ScopedMoveFaults {
 public:
  explicit ScopedMoveFaults(MoveFaultHook hook);
  ~ScopedMoveFaults();
  ScopedMoveFaults(const ScopedMoveFaults&) = delete;
  ScopedMoveFaults& operator=(const ScopedMoveFaults&) = delete;
};

}  // namespace vellora::platform
