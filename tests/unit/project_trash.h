#pragma once
// Where GIO puts trashed files during a test. GLib reads HOME and XDG_DATA_HOME once per process:
// run alone (as ctest runs each test), that is the test's own temporary home; after other tests in
// the same process it is an earlier, already removed, temporary home, which is made again here for
// the test's duration so trashing keeps working.
#include <glib.h>

#include <filesystem>
#include <optional>

namespace vellora::test {

struct TrashLocation {
  std::filesystem::path dir;
  std::optional<std::filesystem::path> recreated;

  TrashLocation() {
    namespace fs = std::filesystem;
    const fs::path home = g_get_home_dir();
    if (!fs::exists(home)) {
      fs::path top = home;
      while (!fs::exists(top.parent_path())) top = top.parent_path();
      fs::create_directories(home);
      recreated = top;
    }
    dir = fs::path(g_get_user_data_dir()) / "Trash";
  }
  ~TrashLocation() {
    std::error_code ec;
    if (recreated) std::filesystem::remove_all(*recreated, ec);
  }
  TrashLocation(const TrashLocation&) = delete;
  TrashLocation& operator=(const TrashLocation&) = delete;
};

}  // namespace vellora::test
