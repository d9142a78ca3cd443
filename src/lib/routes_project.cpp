/*
 * Registers the project and file commands, all of them Serial, so they run one at a time and in
 * the order they arrive, together with open_project. Each route decodes its arguments, calls the
 * command with app.scope or the database, and answers through the shared helpers. A failed
 * decoding or command answers its error text and returns early. Routes that use the
 * recent-projects store first check that the database state is registered.
 */
#include "commands/project.h"
#include "lib/project_json.h"
#include "lib/route.h"

namespace vellora {
namespace {

void run_open_project(AppState& app, CommandRequest& request) {
  Args args(request);
  // The database check comes before decoding, so with no database the answer is "state `DbState`
  // is not managed for input `db` of command `open_project`", even when path is missing too.
  VELLORA_REQUIRE_DB(args);
  VELLORA_TRY(path, args.string("path"));
  respond_project(request, open_project(app.scope, *app.db, path));
}

void run_list_recent_projects(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_REQUIRE_DB(args);
  // This route takes no arguments, so a bytes payload does not fail it.
  VELLORA_TRY(projects, list_recent_projects(*app.db));
  reply_json(request, projects_to_json(projects));
}

void run_remove_recent_project(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_REQUIRE_DB(args);
  VELLORA_TRY(id, args.string("id"));
  // A failed Status answers its error; on success the answer is null.
  VELLORA_CHECK(remove_recent_project(*app.db, id));
  reply_null(request);
}

void run_default_projects_dir(AppState&, CommandRequest& request) {
  // No arguments are read, and this route does not need the database.
  VELLORA_TRY(folder, default_projects_dir());
  reply_json(request, Json(folder));
}

void run_read_file(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(path, args.string("path"));
  VELLORA_TRY(content, read_file(app.scope, path));
  reply_json(request, file_content_to_json(content));
}

void run_write_file(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(path, args.string("path"));
  VELLORA_TRY(content, args.string("content"));
  // An absent key and an explicit null both pass an empty optional to write_file.
  VELLORA_TRY(expected, args.optional_string("expected"));
  // On success the page gets {success: true, path}, with the path write_file returned.
  respond_write_result(request, write_file(app.scope, path, content, expected));
}

void run_create_file(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(path, args.string("path"));
  respond_write_result(request, create_file(app.scope, path));
}

void run_create_directory(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(path, args.string("path"));
  VELLORA_CHECK(create_directory(app.scope, path));
  reply_null(request);
}

void run_delete_file(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(path, args.string("path"));
  VELLORA_CHECK(delete_file(app.scope, path));
  reply_null(request);
}

void run_file_exists(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(path, args.string("path"));
  VELLORA_TRY(exists, file_exists(app.scope, path));
  reply_json(request, Json(exists));
}

void run_list_directory(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(path, args.string("path"));
  VELLORA_TRY(listing, list_directory(app.scope, path));
  reply_json(request, directory_listing_to_json(listing));
}

void run_list_project_files(AppState& app, CommandRequest& request) {
  // current_root's error text is the answer when it cannot give a root.
  VELLORA_TRY(root, current_root(app.scope));
  respond_string_list(request, list_project_files(root));
}

void run_read_pdf(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(path, args.string("path"));
  VELLORA_TRY(bytes, read_pdf(app.scope, path));
  // The file's bytes go out raw, with the binary flag set, and are never wrapped in JSON.
  reply_bytes(request, std::move(bytes));
}

void run_import_files(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(sources, args.string_list("sources"));
  VELLORA_TRY(dest_dir, args.string("destDir"));
  // The answer is import_files' list of strings, or its error text.
  respond_string_list(request, import_files(app.scope, sources, dest_dir));
}

}  // namespace

// Serial for every entry, so a file command sent after an opening always runs against the project
// that opening set.
void add_project_routes(RouteTable& table) {
  table.push_back({"open_project", RunsOn::Serial, run_open_project});
  table.push_back({"list_recent_projects", RunsOn::Serial, run_list_recent_projects});
  table.push_back({"remove_recent_project", RunsOn::Serial, run_remove_recent_project});
  table.push_back({"default_projects_dir", RunsOn::Serial, run_default_projects_dir});
  table.push_back({"read_file", RunsOn::Serial, run_read_file});
  table.push_back({"write_file", RunsOn::Serial, run_write_file});
  table.push_back({"create_file", RunsOn::Serial, run_create_file});
  table.push_back({"create_directory", RunsOn::Serial, run_create_directory});
  table.push_back({"delete_file", RunsOn::Serial, run_delete_file});
  table.push_back({"file_exists", RunsOn::Serial, run_file_exists});
  table.push_back({"list_directory", RunsOn::Serial, run_list_directory});
  table.push_back({"list_project_files", RunsOn::Serial, run_list_project_files});
  table.push_back({"read_pdf", RunsOn::Serial, run_read_pdf});
  table.push_back({"import_files", RunsOn::Serial, run_import_files});
}

}  // namespace vellora
