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
  write_forward_boxes(request, synctex_forward(app.scope, pdf_path, source_path, line, column));
}

void run_synctex_inverse(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(pdf_path, args.string("pdfPath"));
  VELLORA_TRY(page, args.u32("page"));
  VELLORA_TRY(x, args.f64("x"));
  VELLORA_TRY(y, args.f64("y"));
  write_inverse_result(request, synctex_inverse(app.scope, pdf_path, page, x, y));
}

}  // namespace

void add_synctex_routes(RouteTable& table) {
  table.push_back({"synctex_forward", RunsOn::Serial, run_synctex_forward});
  table.push_back({"synctex_inverse", RunsOn::Serial, run_synctex_inverse});
}

}  // namespace vellora
