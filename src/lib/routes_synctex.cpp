#include "commands/synctex.h"
#include "lib/route.h"
#include "lib/synctex_json.h"

namespace vellora {
namespace {

void run_synctex_forward(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(pdf_path, args.string("pdfPath"));
  VELLORA_TRY(source_path, args.string("sourcePath"));
  VELLORA_TRY(line, args.u32("line"));
  VELLORA_TRY(column, args.optional_u32("column"));
  VELLORA_TRY(wait, args.optional_boolean("waitForReading"));
  write_forward_boxes(request,
                      synctex_forward(app.scope, app.synctex, pdf_path, source_path, line, column, wait.value_or(true)));
}

void run_synctex_inverse(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(pdf_path, args.string("pdfPath"));
  VELLORA_TRY(page, args.u32("page"));
  VELLORA_TRY(x, args.f64("x"));
  VELLORA_TRY(y, args.f64("y"));
  VELLORA_TRY(wait, args.optional_boolean("waitForReading"));
  write_inverse_result(request, synctex_inverse(app.scope, app.synctex, pdf_path, page, x, y, wait.value_or(true)));
}

}  // namespace

void add_synctex_routes(RouteTable& table) {
  // A search may start the SyncTeX program and read a large file: never on the serial command
  // thread, where it would hold back every file and settings command meanwhile.
  table.push_back({"synctex_forward", RunsOn::Async, run_synctex_forward});
  table.push_back({"synctex_inverse", RunsOn::Async, run_synctex_inverse});
}

}  // namespace vellora
