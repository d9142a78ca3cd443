#pragma once
// A seam for tests: makes the file operations of platform/files.h fail on purpose, the way a full
// disk or a failing one would, so that every caller's handling of a write or read cut short can
// be tried for real. The program itself never installs a hook.
//
// While a hook is installed, each system call behind those operations asks it first, with the
// call, the file's name as it was opened and how many bytes went through before; a fault it
// answers is reported as the system would report it, and the call does not happen. Writes and
// reads go through in pieces of at most `kFileIoPiece` bytes, so a fault can strike in the middle
// of a file. One hook for the whole process, from any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vellora::platform {

inline constexpr std::size_t kFileIoPiece = 64 * 1024;

enum class FileCall { Open, Read, Write, Sync, Rename };
// "No space left on device", "Input/output error", "Read-only file system", "Permission denied"
enum class SimulatedFault { NoSpace, IoError, ReadOnlyFileSystem, PermissionDenied };

struct FileCallSite {
  FileCall call;
  std::string_view name;  // the last name of the file as it was opened or created
  std::uint64_t offset;   // Read and Write: the bytes of this file that went through before
};

using FileFaultHook = std::function<std::optional<SimulatedFault>(const FileCallSite&)>;

// Installs `hook` until the guard is dropped; guards do not nest.
class ScopedFileFaults {
 public:
  explicit ScopedFileFaults(FileFaultHook hook);
  ~ScopedFileFaults();
  ScopedFileFaults(const ScopedFileFaults&) = delete;
  ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;
};

}  // namespace vellora::platform
