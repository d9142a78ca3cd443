#include "commands/project.h"
#include "lib/project_json.h"
#include "lib/route.h"

namespace vellora {
namespace {

#define VELLORA_REQUIRE_DB(args)                                                            \
  if (!app.db) return reply_error(request, (args).state_not_managed("db", "DbState").message)

void run_open_project(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_REQUIRE_DB(args);
  VELLORA_TRY(path, args.string("path"));
  respond_project(request, open_project(app.scope, *app.db, path));
}

void run_list_recent_projects(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_REQUIRE_DB(args);
  VELLORA_TRY(projects, list_recent_projects(*app.db));
  reply_json(request, projects_to_json(projects));
}

void run_remove_recent_project(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_REQUIRE_DB(args);
  VELLORA_TRY(id, args.string("id"));
  VELLORA_CHECK(remove_recent_project(*app.db, id));
  reply_null(request);
}

void run_default_projects_dir(AppState&, CommandRequest& request) {
  VELLORA_TRY(folder, default_projects_dir());
  reply_json(request, Json(folder));
}

}  // namespace

void add_project_routes(RouteTable& table) {
  table.push_back({"open_project", RunsOn::Serial, run_open_project});
  table.push_back({"list_recent_projects", RunsOn::Serial, run_list_recent_projects});
  table.push_back({"remove_recent_project", RunsOn::Serial, run_remove_recent_project});
  table.push_back({"default_projects_dir", RunsOn::Serial, run_default_projects_dir});
}

}  // namespace vellora
