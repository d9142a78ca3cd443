/*
 * Registers export_project, which decodes the kind and the destination with the export JSON
 * readers, runs the export and answers with the value export_project returns.
 */
#include "commands/export.h"
#include "lib/export_json.h"
#include "lib/route.h"

namespace vellora {
namespace {

void run_export_project(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(kind, args.record<ExportKind>("kind", export_kind_from_json));
  // A reader's complaint comes back wrapped as "invalid args `dest` ...", like any other decoding
  // failure.
  VELLORA_TRY(dest, args.record<std::string>("dest", export_dest_from_json));
  VELLORA_TRY(written, export_project(app.scope, app.runtime, kind, dest));
  reply_json(request, Json(written));
}

}  // namespace

// Async, so a long export runs as a task and does not hold the serial thread.
void add_export_routes(RouteTable& table) { table.push_back({"export_project", RunsOn::Async, run_export_project}); }

}  // namespace vellora
