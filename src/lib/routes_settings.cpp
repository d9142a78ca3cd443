/*
 * Registers the two settings commands on the serial route. One reads the stored settings from the
 * database and replies with them as JSON. The other decodes a "settings" argument, saves it and
 * replies null.
 */
#include "commands/settings.h"
#include "lib/route.h"
#include "commands/settings_json.h"

namespace vellora {
namespace {

void run_get_settings(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_REQUIRE_DB(args);
  VELLORA_TRY(settings, get_settings(*app.db));
  reply_json(request, settings_to_json(settings));
}

void run_save_settings(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_REQUIRE_DB(args);
  // The argument is looked up under the key "settings" and turned into a Settings record by
  // settings_from_json.
  VELLORA_TRY(settings, args.record<Settings>("settings", settings_from_json));
  VELLORA_CHECK(save_settings(*app.db, settings));
  reply_null(request);
}

}  // namespace

void add_settings_routes(RouteTable& table) {
  table.push_back({"get_settings", RunsOn::Serial, run_get_settings});
  table.push_back({"save_settings", RunsOn::Serial, run_save_settings});
}

}  // namespace vellora
