#pragma once
// Shared test helpers: temporary folders, a fully set-up application state with a real SQLite
// file, and a synchronous way to call a command through the dispatcher.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>

#include "base/json.h"
#include "lib/dispatch.h"
#include "lib/states.h"
#include "platform/unfinished_writes.h"

namespace vellora::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vellora-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below `root` by its path there: a file with its bytes, a folder as "(folder)". Two
// snapshots compare equal when nothing below `root` was made, removed or written.
inline std::map<std::string, std::string> folder_snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    entries[relative] = entry.is_regular_file() ? read_text(entry.path()) : "(folder)";
  }
  return entries;
}

// Whether a save's temporary file was left anywhere below `folder`.
inline bool holds_write_temporary(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".vellora-write-")) return true;
  return false;
}

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Calls a command through the dispatcher and waits for its one answer. A name that is not a
// command answers as the shell would: "Command {} not found".
inline Reply call(AppState& app, const std::string& name, const std::string& args_json = "{}",
                  std::chrono::seconds limit = std::chrono::seconds(300)) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto answered = promise->get_future();
  auto request = make_request(name, args_json, false, [promise](Reply reply) { promise->set_value(std::move(reply)); });
  if (!dispatch_command(app, std::move(request))) {
    return Reply{false, to_json_text(Json(command_not_found(name))), false};
  }
  if (answered.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "command " << name << " did not answer";
    return Reply{false, "\"no answer\"", false};
  }
  return answered.get();
}

// The error message of a failed reply (the JSON string unwrapped).
inline std::string error_of(const Reply& reply) {
  EXPECT_FALSE(reply.ok) << reply.body;
  auto parsed = parse_json(reply.body);
  return parsed && parsed->value.is_string() ? parsed->value.get<std::string>() : reply.body;
}

// The parsed JSON of a successful reply.
inline Json value_of(const Reply& reply) {
  EXPECT_TRUE(reply.ok) << reply.body;
  auto parsed = parse_json(reply.body);
  return parsed ? parsed->value : Json();
}

// An application state whose data folder lives in a temporary folder, with its database open.
struct TestApp {
  TempDir home;
  ScopedEnv data_home{"XDG_DATA_HOME", (home.path() / "data").string()};
  ScopedEnv user_home{"HOME", (home.path() / "home").string()};
  AppState app;

  TestApp() {
    fs::create_directories(home.path() / "home");
    auto db = open_database(home.path() / "data" / app.app.identifier);
    if (!db) throw std::runtime_error(db.error());
    app.db = std::move(db).value();
    // As the program does from its start: writes in place keep their copies in the data folder.
    platform::keep_unfinished_writes_in(data_dir());
  }
  ~TestApp() {
    app.runtime.join();
    platform::keep_unfinished_writes_in({});
  }
  fs::path data_dir() const { return home.path() / "data" / app.app.identifier; }
};

}  // namespace vellora::test
