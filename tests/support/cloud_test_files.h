#pragma once
// Helpers for tests of the files that travel to and from the server: one file as the server
// sends it, and a file time set to the millisecond (link status compares times with the last sync).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/json.h"
#include "modules/base64.h"

namespace vellora::test {

inline Json file_entry(const std::string& path, const std::string& bytes) {
  return Json{{"path", path}, {"content", base64_encode(bytes)}};
}

// Sets a path's modification time (without following links) to `ms` after 1970.
inline void set_mtime(const std::filesystem::path& path, std::int64_t ms) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ms / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace vellora::test
