/*
 * Opens the program's SQLite database, creates its tables at every start and wraps prepared
 * statements. open_database creates the data folder, opens or creates vellora.db in it, sets a
 * busy timeout and runs the schema batch. It hands the connection to a DbState only once all of
 * these succeed. Statement keeps a failed prepare's message in error_ and turns later binds and
 * steps into no-ops, so a caller can chain binds and check the outcome once.
 */
#include "modules/database.h"

#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;

const std::string_view kSchemaSql =
    "\n"
    "        PRAGMA foreign_keys = ON;\n"
    "\n"
    "        CREATE TABLE IF NOT EXISTS projects (\n"
    "            id TEXT PRIMARY KEY,\n"
    "            name TEXT NOT NULL,\n"
    "            path TEXT NOT NULL UNIQUE,\n"
    "            main_file TEXT,\n"
    "            created_at TEXT NOT NULL,\n"
    "            updated_at TEXT NOT NULL,\n"
    "            last_opened_at TEXT\n"
    "        );\n"
    "\n"
    "        CREATE TABLE IF NOT EXISTS settings (\n"
    "            key TEXT PRIMARY KEY,\n"
    "            value TEXT NOT NULL,\n"
    "            updated_at TEXT NOT NULL\n"
    "        );\n"
    "\n"
    "        CREATE TABLE IF NOT EXISTS builds (\n"
    "            id TEXT PRIMARY KEY,\n"
    "            project_id TEXT NOT NULL,\n"
    "            started_at TEXT NOT NULL,\n"
    "            finished_at TEXT,\n"
    "            engine TEXT NOT NULL,\n"
    "            status TEXT NOT NULL,\n"
    "            log_path TEXT,\n"
    "            output_path TEXT,\n"
    "            error_count INTEGER DEFAULT 0,\n"
    "            warning_count INTEGER DEFAULT 0,\n"
    "            FOREIGN KEY (project_id) REFERENCES projects(id) ON DELETE CASCADE\n"
    "        );\n"
    "\n"
    "        CREATE TABLE IF NOT EXISTS recent_projects (\n"
    "            project_id TEXT PRIMARY KEY,\n"
    "            opened_at TEXT NOT NULL,\n"
    "            FOREIGN KEY (project_id) REFERENCES projects(id) ON DELETE CASCADE\n"
    "        );\n"
    "\n"
    "        CREATE INDEX IF NOT EXISTS idx_projects_updated ON projects(updated_at DESC);\n"
    "        CREATE INDEX IF NOT EXISTS idx_builds_project ON builds(project_id);\n"
    "        ";

namespace {

std::string sqlite_message(sqlite3* db, int code) {
  // The connection's own message is preferred; with no connection, the generic text for the code
  // is used.
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  return msg ? msg : sqlite3_errstr(code);
}

// Prepares and steps each statement of `sql` in turn; rows are ignored.
Status run_batch(sqlite3* db, std::string_view sql) {
  const char* rest = sql.data();
  const char* end = sql.data() + sql.size();
  while (rest < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // Only the next statement is prepared, and tail points just past it, so the loop walks the
    // batch one statement at a time.
    int rc = sqlite3_prepare_v2(db, rest, static_cast<int>(end - rest), &stmt, &tail);
    if (rc != SQLITE_OK) return err(sqlite_message(db, rc));
    if (!stmt) break;  // only blanks or comments were left
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    // The message is taken before the statement is finalised, so it is the step's own error text.
    std::string message = rc == SQLITE_DONE ? std::string() : sqlite_message(db, rc);
    sqlite3_finalize(stmt);
    if (!message.empty()) return err(message);
    rest = tail;
  }
  return ok_status();
}

}  // namespace

Result<std::unique_ptr<DbState>> open_database(const Result<fs::path>& app_data_dir) {
  // When the data folder cannot be found, the error is passed on with this prefix before anything
  // is created.
  if (!app_data_dir) return err("Failed to get app data directory: " + app_data_dir.error());
  if (auto made = platform::make_folders(*app_data_dir); !made)
    return err("Failed to create app data directory: " + made.error());
  const fs::path file = *app_data_dir / "vellora.db";
  sqlite3* db = nullptr;
  // NOMUTEX tells SQLite not to lock the connection itself, so it must not be used by two threads
  // at once; DbState's mutex is there for that. EXRESCODE makes the returned codes extended ones.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                    SQLITE_OPEN_EXRESCODE;
  int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  // sqlite3_open_v2 may return a connection even when it fails. It is read for the message and
  // then closed.
  if (rc != SQLITE_OK) {
    std::string message = sqlite_message(db, rc) + ": " + file.string();
    sqlite3_close(db);
    return err("Failed to open database: " + message);
  }
  // A statement meeting a lock held by another connection waits up to 5000 ms before failing as
  // busy.
  sqlite3_busy_timeout(db, 5000);
  if (auto created = run_batch(db, kSchemaSql); !created) {
    sqlite3_close(db);
    return err("Failed to create tables: " + created.error());
  }
  // From here the connection belongs to DbState, whose destructor closes it.
  auto state = std::make_unique<DbState>();
  state->conn = db;
  return state;
}

// On a failed prepare, the message is kept in error_ and stmt_ stays null; prepared() then reports
// false.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    error_ = sqlite_message(db, rc);
    stmt_ = nullptr;
  }
}

// sqlite3_finalize is a no-op on a null statement, so a Statement that failed to prepare needs no
// special case here.
Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view may end before the statement
  // is stepped.
  if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind_optional(int index, const std::optional<std::string>& text) {
  if (!stmt_) return *this;
  if (text) return bind(index, std::string_view(*text));
  sqlite3_bind_null(stmt_, index);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

int Statement::step() {
  if (!stmt_) return SQLITE_MISUSE;
  int rc = sqlite3_step(stmt_);
  // Only error codes overwrite error_; ROW and DONE leave it as it was.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) error_ = sqlite_message(db_, rc);
  return rc;
}

bool Statement::run() {
  if (!stmt_) return false;
  int rc;
  while ((rc = step()) == SQLITE_ROW) {
  }
  // False both for an unprepared statement and for a step error; only a step error also sets
  // error_.
  return rc == SQLITE_DONE;
}

std::optional<std::string> Statement::text(int column) const {
  // NULL becomes nullopt. The length comes from column_bytes, read after column_text, so text
  // holding zero bytes is copied whole.
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

}  // namespace vellora
