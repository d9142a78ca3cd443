#include "commands/cloud_info.h"
#include "commands/cloud_link_status.h"
#include "commands/cloud_pull.h"
#include "commands/cloud_push.h"
#include "commands/cloud_remote_compile.h"
#include "commands/cloud_same_copy.h"
#include "lib/cloud_json.h"
#include "lib/compile_json.h"
#include "lib/route.h"

namespace vellora {
namespace {

// The server commands wait on the network and the disk: their work runs on the blocking pool.

void run_server_health(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(url, args.string("url"));
  auto body = app.runtime.blocking([&] { return server_health(url); });
  if (!body) return reply_error(request, body.error());
  reply_json(request, *body);
}

void run_cloud_list(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(auth, args.record<ServerAuth>("auth", server_auth_from_json));
  auto body = app.runtime.blocking([&] { return cloud_list(auth); });
  if (!body) return reply_error(request, body.error());
  reply_json(request, *body);
}

void run_cloud_delete(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(auth, args.record<ServerAuth>("auth", server_auth_from_json));
  VELLORA_TRY(id, args.string("id"));
  auto done = app.runtime.blocking([&] { return cloud_delete(auth, id); });
  if (!done) return reply_error(request, done.error());
  reply_null(request);
}

void run_cloud_push(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(auth, args.record<ServerAuth>("auth", server_auth_from_json));
  VELLORA_TRY(name, args.string("name"));
  VELLORA_TRY(main_file, args.optional_string("mainFile"));
  VELLORA_TRY(force, args.boolean("force"));
  // The project is taken here, on the serial command thread, in order with the commands that
  // open another one: an upload sent just before an opening is always of the project it was
  // sent for. The upload itself is a task of its own.
  VELLORA_TRY(root, current_root(app.scope));
  app.runtime.spawn([root = std::move(root), auth = std::move(auth), name = std::move(name),
                     main_file = std::move(main_file), force, request = std::move(request)]() mutable {
    answer_guarded(request, [&] {
      VELLORA_TRY(outcome, cloud_push_folder(root, auth, name, main_file, force));
      reply_json(request, push_outcome_to_json(outcome));
    });
  });
}

void run_cloud_pull_current(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(auth, args.record<ServerAuth>("auth", server_auth_from_json));
  // "Use the cloud version": edits made here since the last sync are replaced too.
  VELLORA_TRY(force, args.optional_boolean("force"));
  auto summary = app.runtime.blocking([&] { return cloud_pull_current(app.scope, auth, force.value_or(false)); });
  if (!summary) return reply_error(request, summary.error());
  reply_json(request, pull_summary_to_json(*summary));
}

// Whether the open project's files are exactly its cloud copy's (then the link takes that copy's
// version); answers the link status afterwards.
void run_cloud_match_current(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(auth, args.record<ServerAuth>("auth", server_auth_from_json));
  auto status = app.runtime.blocking([&] { return cloud_match_current(app.scope, auth); });
  if (!status) return reply_error(request, status.error());
  reply_json(request, link_status_to_json(*status));
}

void run_cloud_download(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(auth, args.record<ServerAuth>("auth", server_auth_from_json));
  VELLORA_TRY(id, args.string("id"));
  VELLORA_TRY(parent_dir, args.optional_string("parentDir"));
  auto folder = app.runtime.blocking([&] { return cloud_download(auth, id, parent_dir); });
  if (!folder) return reply_error(request, folder.error());
  reply_json(request, Json(*folder));
}

void run_remote_compile(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(auth, args.record<ServerAuth>("auth", server_auth_from_json));
  VELLORA_TRY(source_path, args.string("sourcePath"));
  VELLORA_TRY(engine, args.string("engine"));
  auto result = app.runtime.blocking([&] { return remote_compile(app.scope, auth, source_path, engine); });
  if (!result) return reply_error(request, result.error());
  reply_json(request, compile_result_to_json(*result));
}

void run_cloud_link_status(AppState& app, CommandRequest& request) {
  VELLORA_TRY(status, cloud_link_status(app.scope));
  reply_json(request, link_status_to_json(status));
}

}  // namespace

void add_cloud_routes(RouteTable& table) {
  table.push_back({"server_health", RunsOn::Async, run_server_health});
  table.push_back({"cloud_list", RunsOn::Async, run_cloud_list});
  table.push_back({"cloud_delete", RunsOn::Async, run_cloud_delete});
  table.push_back({"cloud_push", RunsOn::Serial, run_cloud_push});
  table.push_back({"cloud_pull_current", RunsOn::Async, run_cloud_pull_current});
  table.push_back({"cloud_match_current", RunsOn::Async, run_cloud_match_current});
  table.push_back({"cloud_download", RunsOn::Async, run_cloud_download});
  table.push_back({"remote_compile", RunsOn::Async, run_remote_compile});
  table.push_back({"cloud_link_status", RunsOn::Serial, run_cloud_link_status});
}

}  // namespace vellora
