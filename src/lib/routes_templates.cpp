#include "commands/create_project.h"
#include "commands/templates.h"
#include "lib/project_json.h"
#include "lib/route.h"
#include "lib/templates_json.h"

namespace vellora {
namespace {

void run_list_templates(AppState& app, CommandRequest& request) {
  // Hand-made templates are read to list them: on a task's own thread, never holding up the
  // file commands.
  reply_json(request, templates_to_json(app.runtime.blocking([&] { return list_templates(app.app); })));
}

void run_get_templates_dir(AppState& app, CommandRequest& request) {
  VELLORA_TRY(folder, get_templates_dir(app.app));
  reply_json(request, Json(folder));
}

void run_open_templates_dir(AppState& app, CommandRequest& request) {
  VELLORA_CHECK(open_templates_dir(app.app));
  reply_null(request);
}

void run_add_user_template(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(source, args.string("source"));
  VELLORA_TRY(name, args.optional_string("name"));
  // Copying a folder takes a while: it runs on its own thread, never holding up the file commands.
  VELLORA_TRY(added, app.runtime.blocking([&] { return add_user_template(app.app, source, name); }));
  reply_json(request, template_to_json(added));
}

void run_delete_user_template(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(id, args.string("id"));
  VELLORA_CHECK(delete_user_template(app.app, id));
  reply_null(request);
}

void run_create_project(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_REQUIRE_DB(args);
  VELLORA_TRY(options, args.record<CreateProjectOptions>("options", create_project_options_from_json));
  // Copying the template takes a while: it runs as a task of its own, never holding up the file
  // commands. The new project is then opened back on the serial command thread, in order with
  // the commands that open another one.
  app.runtime.spawn([&app, options = std::move(options), request = std::move(request)]() mutable {
    answer_guarded(request, [&] {
      VELLORA_TRY(main_file, app.runtime.blocking([&] { return fill_new_project(app.app, options); }));
      app.runtime.post_serial([&app, options = std::move(options), main_file = std::move(main_file),
                               request = std::move(request)]() mutable {
        answer_guarded(request, [&] {
          respond_project(request, set_root_and_record(app.scope, *app.db, options.path, options.name, main_file));
        });
      });
    });
  });
}

}  // namespace

void add_templates_routes(RouteTable& table) {
  table.push_back({"list_templates", RunsOn::Async, run_list_templates});
  table.push_back({"get_templates_dir", RunsOn::Serial, run_get_templates_dir});
  table.push_back({"open_templates_dir", RunsOn::Serial, run_open_templates_dir});
  table.push_back({"add_user_template", RunsOn::Async, run_add_user_template});
  table.push_back({"delete_user_template", RunsOn::Serial, run_delete_user_template});
  table.push_back({"create_project", RunsOn::Serial, run_create_project});
}

}  // namespace vellora
