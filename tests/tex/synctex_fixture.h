#pragma once
// The SyncTeX test documents of tests/fixtures/synctex, compiled by a real engine with SyncTeX.
// Each build of the tests compiles each document once per engine: the test processes that ctest
// starts side by side share the result under a lock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "modules/synctex_search.h"
#include "platform/process.h"
#include "support/test_app.h"

namespace vellora::test {

inline const fs::path kSyncTexFixtures = fs::path(VELLORA_TEST_FIXTURES) / "synctex";

inline std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
  return hash;
}

// The folder holding the fixture `name` compiled by `engine` (main.tex, main.pdf,
// main.synctex.gz), for this build of the tests and these fixture files.
inline fs::path compiled_synctex_fixture(const std::string& name, const std::string& engine) {
  std::uint64_t key = fnv1a(14695981039346656037ULL, engine);
  const auto exe = fs::read_symlink("/proc/self/exe");
  key = fnv1a(key, exe.string() + std::to_string(fs::last_write_time(exe).time_since_epoch().count()));
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kSyncTexFixtures / name))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) key = fnv1a(fnv1a(key, file.string()), read_text(file));

  const fs::path cache = fs::temp_directory_path() / ("vellora-synctex-tex-" + std::to_string(::getuid()));
  fs::create_directories(cache);
  const int lock = ::open((cache / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_GE(lock, 0);
  ::flock(lock, LOCK_EX);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
  const fs::path dir = cache / (name + "-" + engine + "-" + hex);
  if (!fs::exists(dir / "done")) {
    // Outputs of earlier builds are not needed any more once a day has passed.
    const auto day_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& old : fs::directory_iterator(cache)) {
      std::error_code ec;
      if (old.is_directory() && old.last_write_time() < day_ago) fs::remove_all(old.path(), ec);
    }
    fs::remove_all(dir);
    fs::copy(kSyncTexFixtures / name, dir, fs::copy_options::recursive);
    auto run = platform::run_captured(engine, {"-synctex=1", "-interaction=nonstopmode", "main.tex"}, dir,
                                      {{"max_print_line", "10000"}});
    EXPECT_TRUE(run.ok()) << (run ? "" : run.error());
    if (run) {
      EXPECT_EQ(run->exit_code, 0) << run->stdout_text;
    }
    EXPECT_TRUE(fs::exists(dir / "main.synctex.gz"));
    if (run && run->exit_code == 0) write_text(dir / "done", "");
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return fs::canonical(dir);
}

// The SyncTeX commands on a compiled document (main.pdf of the open project), called through the
// dispatcher as the interface calls them.
struct SyncTexCalls {
  TestApp t;
  TempDir empty_bin;

  std::vector<ForwardBox> forward(const std::string& source, std::uint32_t line) {
    auto reply = call(t.app, "synctex_forward",
                      to_json_text(Json{{"pdfPath", "main.pdf"}, {"sourcePath", source}, {"line", line}}));
    std::vector<ForwardBox> boxes;
    for (const auto& b : value_of(reply))
      boxes.push_back(ForwardBox{b["page"].get<std::uint32_t>(), b["h"].get<double>(), b["v"].get<double>(),
                                 b["width"].get<double>(), b["height"].get<double>()});
    return boxes;
  }
  Json inverse(std::uint32_t page, double x, double y) {
    return value_of(call(t.app, "synctex_inverse",
                         to_json_text(Json{{"pdfPath", "main.pdf"}, {"page", page}, {"x", x}, {"y", y}})));
  }
  // Runs `body` with the `synctex` program out of reach: our reader answers.
  template <class Body>
  auto without_tool(Body body) {
    ScopedEnv path("PATH", empty_bin.path().string());
    return body();
  }
};

}  // namespace vellora::test
