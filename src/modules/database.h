#pragma once
// The local database vellora.db: one connection behind a lock, and a small statement wrapper.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vellora {

struct DbState {
  std::mutex mutex;  // held by a command for its whole statement sequence
  sqlite3* conn = nullptr;

  DbState() = default;
  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;
  ~DbState() { sqlite3_close(conn); }
};

// The schema batch, run statement by statement at every start.
extern const std::string_view kSchemaSql;

// Creates `app_data_dir`, opens or creates vellora.db in it and makes sure the tables exist.
Result<std::unique_ptr<DbState>> open_database(const Result<std::filesystem::path>& app_data_dir);

// One prepared statement; finalised when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool prepared() const { return stmt_ != nullptr; }
  Statement& bind(int index, std::string_view text);
  Statement& bind_optional(int index, const std::optional<std::string>& text);
  Statement& bind(int index, std::int64_t value);
  // SQLITE_ROW, SQLITE_DONE or an error code; after an error, `error()` holds SQLite's message.
  int step();
  // Steps until done; false on an error.
  bool run();
  std::optional<std::string> text(int column) const;
  std::int64_t integer(int column) const;
  const std::string& error() const { return error_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string error_;
};

}  // namespace vellora
