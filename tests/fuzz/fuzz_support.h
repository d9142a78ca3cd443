#pragma once
// What the fuzz targets share: a private sandbox that stands in for the user's home, data,
// configuration, cache and runtime folders (whatever a target makes the program do stays in
// it), a fresh work folder per input, an application state whose database lives in the
// sandbox, and the splitting of text-shaped inputs. scripts/fuzz.sh builds and runs the targets.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/dispatch.h"
#include "lib/states.h"
#include "modules/database.h"

namespace vellora::fuzz {

namespace fs = std::filesystem;

// Ends the run as a finding: libFuzzer keeps the input that led here.
[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "FUZZ FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// The sandbox, made once per process in TMPDIR (scripts/fuzz.sh gives each target a TMPDIR
// of its own in the build folder). The program's per-user folders all point into it.
inline const fs::path& sandbox() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "vellora-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) finding("cannot make the sandbox");
    fs::path dir = fs::canonical(pattern);
    for (const char* sub : {"home", "data", "config", "cache", "state", "runtime", "bin"})
      fs::create_directories(dir / sub);
    ::chmod((dir / "runtime").c_str(), 0700);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    return dir;
  }();
  return root;
}

// No program is found on PATH (no TeX engine, kpsewhich, synctex tool or file opener runs),
// and every HTTP request goes to a proxy address where nothing listens, so no call leaves the
// machine whatever address an input names.
inline void without_programs_or_network() {
  ::setenv("PATH", (sandbox() / "bin").c_str(), 1);
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    ::setenv(name, "http://127.0.0.1:9", 1);
  ::unsetenv("NO_PROXY");
  ::unsetenv("no_proxy");
}

// An empty folder for one input: sandbox/work, emptied each time it is asked for.
inline fs::path fresh_work_folder() {
  const fs::path work = sandbox() / "work";
  std::error_code ec;
  fs::permissions(work, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(work, ec);
  if (ec) finding("cannot empty the work folder: " + ec.message());
  fs::create_directories(work);
  return work;
}

// Writes a file, making its folders. Never throws: a path that cannot hold a file (a file where
// a folder should be, a name too long) is answered false, so an input's description that names
// one is skipped instead of ending the run.
inline bool write_bytes(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The application state of the program, its database in the sandbox, made once per process.
inline AppState& app_state() {
  static AppState* app = [] {
    auto* state = new AppState();
    auto db = open_database(sandbox() / "data" / state->app.identifier);
    if (!db) finding("cannot open the database: " + db.error());
    state->db = std::move(db).value();
    return state;
  }();
  return *app;
}

// Calls a command through the dispatcher as the bridge does and waits for its one answer. A
// command that does not answer within a minute is a finding (the program would wait forever).
inline Reply call(const std::string& name, std::string_view args_json) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto answered = promise->get_future();
  auto request = make_request(name, args_json, false, [promise](Reply reply) { promise->set_value(std::move(reply)); });
  if (!dispatch_command(app_state(), std::move(request))) return Reply{false, "not a command", false};
  if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) finding(name + " did not answer");
  Reply reply = answered.get();
  // Replaying an input with VELLORA_FUZZ_VERBOSE=1 shows what each command answered.
  static const bool verbose = std::getenv("VELLORA_FUZZ_VERBOSE") != nullptr;
  if (verbose)
    std::fprintf(stderr, "%s -> %s %.300s\n", name.c_str(), reply.ok ? "ok" : "error",
                 reply.binary ? "(bytes)" : reply.body.c_str());
  return reply;
}

// `text` cut at the first line feed: the line before it and the rest after it.
inline std::pair<std::string_view, std::string_view> first_line(std::string_view text) {
  const size_t end = text.find('\n');
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), text.substr(end + 1)};
}

// `text` split into the parts that follow each line beginning with `marker`: for marker "@file"
// the text "@file a\nx\n@file b\ny" gives {"a", "x\n"} and {"b", "y"}. Text before the first
// marker line is dropped.
struct Section {
  std::string_view head;  // the rest of the marker line
  std::string_view body;
};
inline std::vector<Section> sections(std::string_view text, std::string_view marker) {
  std::vector<Section> out;
  size_t body_start = 0;
  for (size_t pos = 0; pos <= text.size();) {
    const size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (line.starts_with(marker)) {
      if (!out.empty()) out.back().body = text.substr(body_start, pos - body_start);
      std::string_view head = line.substr(marker.size());
      if (head.starts_with(' ')) head.remove_prefix(1);
      out.push_back({head, {}});
      body_start = end == std::string_view::npos ? text.size() : end + 1;
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  if (!out.empty()) out.back().body = text.substr(body_start);
  return out;
}

}  // namespace vellora::fuzz
