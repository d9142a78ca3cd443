#include "commands/compiler.h"
#include "lib/compile_json.h"
#include "lib/route.h"

namespace vellora {
namespace {

void run_compile_document(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(source_path, args.string("sourcePath"));
  VELLORA_TRY(options, args.record<CompileOptions>("options", compile_options_from_json));
  VELLORA_TRY(result, compile_document(app.scope, app.compile, app.runtime, source_path, options));
  reply_json(request, compile_result_to_json(result));
}

void run_cancel_compile(AppState& app, CommandRequest& request) {
  reply_json(request, Json(cancel_compile(app.compile)));
}

void run_get_compilers(AppState&, CommandRequest& request) {
  reply_json(request, engine_list_to_json(get_compilers()));
}

void run_detect_latex_installation(AppState&, CommandRequest& request) {
  reply_json(request, latex_installation_to_json(detect_latex_installation()));
}

}  // namespace

void add_compiler_routes(RouteTable& table) {
  table.push_back({"compile_document", RunsOn::Async, run_compile_document});
  table.push_back({"cancel_compile", RunsOn::Serial, run_cancel_compile});
  table.push_back({"get_compilers", RunsOn::Serial, run_get_compilers});
  table.push_back({"detect_latex_installation", RunsOn::Serial, run_detect_latex_installation});
}

}  // namespace vellora
