/*
 * Reads and writes the single settings row with key "app", whose value is the JSON text from
 * settings_json. Each call holds db.mutex for its whole statement. Reading gives the defaults when
 * the row is absent or its text does not decode, and gives an error only when the database itself
 * fails.
 */
#include "commands/settings.h"

#include "commands/settings_json.h"
#include "modules/clock.h"

namespace vellora {

Result<Settings> get_settings(DbState& db) {
  std::lock_guard lock(db.mutex);
  Statement select(db.conn, "SELECT value FROM settings WHERE key = ?1");
  if (!select.prepared()) return err("Failed to read settings: " + select.error());
  select.bind(1, "app");
  int rc = select.step();
  if (rc == SQLITE_DONE) return Settings{};
  if (rc != SQLITE_ROW) return err("Failed to read settings: " + select.error());
  // A NULL value becomes the empty text and goes through the same parse as any other.
  auto stored = settings_from_text(select.text(0).value_or(""));
  // A decode failure is not reported: the defaults stand in.
  return stored ? std::move(stored).value() : Settings{};
}

Status save_settings(DbState& db, const Settings& settings) {
  std::lock_guard lock(db.mutex);
  // Written through settings_to_json, so the stored text always carries all eight keys.
  const std::string value = to_json_text(settings_to_json(settings));
  Statement upsert(db.conn,
                   "INSERT INTO settings (key, value, updated_at) VALUES (?1, ?2, ?3)\n"
                   "         ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at");
  if (!upsert.prepared()) return err("Failed to save settings: " + upsert.error());
  upsert.bind(1, "app").bind(2, value).bind(3, rfc3339_now());
  if (!upsert.run()) return err("Failed to save settings: " + upsert.error());
  return ok_status();
}

}  // namespace vellora
