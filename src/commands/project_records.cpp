// The project records of the database: upserting an opened project, the recent list.
#include <mutex>

#include "commands/project.h"
#include "modules/clock.h"
#include "modules/uuid.h"
#include "platform/files.h"

namespace vellora {
namespace {

// Counts only rows that are kept: rows whose folder is gone do not count toward it, so
// list_recent_projects may step past twenty rows to fill the list.
constexpr size_t kRecentLimit = 20;

// The text of a column that must hold one; NULL is a read failure.
Result<std::string> required_text(const Statement& row, int column, const char* name) {
  // row.text gives nothing for a NULL column; the error names both the index and the column name,
  // as in "index: 2, name: path".
  auto value = row.text(column);
  if (!value) return err("Invalid column type Null at index: " + std::to_string(column) + ", name: " + name);
  return std::move(*value);
}

// Links are followed, so a link to a folder counts as one; a missing entry or a plain file gives
// false.
bool names_existing_folder(const std::string& path) {
  auto info = platform::entry_info(path, platform::Links::Follow);
  return info && info->kind == platform::EntryKind::Folder;
}

Result<Project> read_recent_row(const Statement& row) {
  static const char* const kColumns[] = {"id", "name", "path", "main_file", "created_at", "updated_at", "opened_at"};
  Project project;
  // Indexed by column: main_file (column 3) may be NULL, so its slot is nullptr and it is read
  // with the nullable opened_at (column 6) after the loop.
  std::string* required[] = {&project.id, &project.name, &project.path, nullptr, &project.createdAt, &project.updatedAt};
  for (int column = 0; column < 6; ++column) {
    if (!required[column]) continue;
    auto text = required_text(row, column, kColumns[column]);
    // The first NULL required column fails the whole row.
    if (!text) return std::move(text).take_error();
    *required[column] = std::move(text).value();
  }
  project.mainFile = row.text(3);
  project.lastOpenedAt = row.text(6);
  return project;
}

}  // namespace

// Keys the project by path: an existing row keeps its id and created_at, and a new one gets a
// fresh UUID with created_at set to now. The lookup sits in its own block so its statement is gone
// before the writes begin.
Result<Project> record_opened_project(sqlite3* conn, const std::string& path, const std::string& name,
                                      const std::optional<std::string>& main_file) {
  // One timestamp serves updated_at, last_opened_at, the recent entry's opened_at and, for a new
  // project, created_at, so all of them match.
  const std::string now = rfc3339_now();

  std::string id;
  std::string created_at;
  {
    Statement lookup(conn, "SELECT id, created_at FROM projects WHERE path = ?1");
    if (!lookup.prepared()) return err("Failed to read project: " + lookup.error());
    lookup.bind(1, path);
    const int rc = lookup.step();
    if (rc == SQLITE_ROW) {
      auto row_id = required_text(lookup, 0, "id");
      if (!row_id) return err("Failed to read project: " + row_id.error());
      auto row_created = required_text(lookup, 1, "created_at");
      if (!row_created) return err("Failed to read project: " + row_created.error());
      id = std::move(row_id).value();
      created_at = std::move(row_created).value();
    } else if (rc == SQLITE_DONE) {
      id = new_uuid_v4();
      created_at = now;
    } else {
      return err("Failed to read project: " + lookup.error());
    }
  }

  // On a path conflict, id and created_at are not in the update set, so the stored ones stay; they
  // equal the values looked up above.
  Statement upsert(conn,
                   "INSERT INTO projects (id, name, path, main_file, created_at, updated_at, last_opened_at)\n"
                   "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)\n"
                   "         ON CONFLICT(path) DO UPDATE SET name = excluded.name, main_file = excluded.main_file,\n"
                   "             updated_at = excluded.updated_at, last_opened_at = excluded.last_opened_at");
  if (!upsert.prepared()) return err("Failed to save project: " + upsert.error());
  upsert.bind(1, id).bind(2, name).bind(3, path).bind_optional(4, main_file).bind(5, created_at).bind(6, now);
  if (!upsert.run()) return err("Failed to save project: " + upsert.error());

  // Keyed by project_id, so reopening a project moves its single entry to the top instead of
  // adding another.
  Statement recent(conn,
                   "INSERT INTO recent_projects (project_id, opened_at) VALUES (?1, ?2)\n"
                   "         ON CONFLICT(project_id) DO UPDATE SET opened_at = excluded.opened_at");
  if (!recent.prepared()) return err("Failed to record recent project: " + recent.error());
  recent.bind(1, id).bind(2, now);
  if (!recent.run()) return err("Failed to record recent project: " + recent.error());

  // The returned record mirrors what was written: updatedAt and lastOpenedAt are both now.
  return Project{id, name, path, main_file, created_at, now, now};
}

// Sets the root first, then records it; if recording fails, the root seen before is put back. The
// scope and database locks are never held at the same time.
Result<Project> set_root_and_record(ProjectScope& scope, DbState& db, const std::string& path,
                                    const std::string& name, const std::optional<std::string>& main_file) {
  std::optional<std::filesystem::path> previous;
  {
    std::lock_guard lock(scope.mutex);
    previous = scope.root;
  }
  auto root = set_root(scope, path);
  if (!root) return std::move(root).take_error();

  // The lambda is called at once, so db.mutex is held only for the database work.
  auto recorded = [&] {
    std::lock_guard lock(db.mutex);
    return record_opened_project(db.conn, path, name, main_file);
  }();
  if (!recorded) {
    std::lock_guard lock(scope.mutex);
    scope.root = previous;
  }
  return recorded;
}

// Newest first by opened_at.
Result<std::vector<Project>> list_recent_projects(DbState& db) {
  std::lock_guard lock(db.mutex);
  Statement select(db.conn,
                   "SELECT p.id, p.name, p.path, p.main_file, p.created_at, p.updated_at, r.opened_at\n"
                   "             FROM recent_projects r JOIN projects p ON p.id = r.project_id\n"
                   "             ORDER BY r.opened_at DESC");
  if (!select.prepared()) return err(select.error());
  std::vector<Project> kept;
  // Stops once twenty are kept or the rows run out. For example, if three of the first 23 rows
  // name missing folders, 23 rows are stepped to keep twenty.
  while (kept.size() < kRecentLimit) {
    const int rc = select.step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return err(select.error());
    auto project = read_recent_row(select);
    // One row with a NULL required column fails the whole list.
    if (!project) return std::move(project).take_error();
    // A folder that has gone away is left out but stays recorded: it may come back.
    if (names_existing_folder(project->path)) kept.push_back(std::move(project).value());
  }
  return kept;
}

// Only the recent entry goes; the project row in projects stays.
Status remove_recent_project(DbState& db, const std::string& id) {
  std::lock_guard lock(db.mutex);
  Statement remove(db.conn, "DELETE FROM recent_projects WHERE project_id = ?1");
  if (!remove.prepared()) return err("Failed to remove recent project: " + remove.error());
  remove.bind(1, id);
  if (!remove.run()) return err("Failed to remove recent project: " + remove.error());
  return ok_status();
}

}  // namespace vellora
