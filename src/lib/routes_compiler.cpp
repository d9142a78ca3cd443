#include "commands/compiler.h"
#include "lib/compile_json.h"
#include "lib/route.h"

namespace vellora {
namespace {

void run_compile_document(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(source_path, args.string("sourcePath"));
  VELLORA_TRY(options, args.record<CompileOptions>("options", compile_options_from_json));
  // Here, on the serial command thread, in order with cancel_compile: a cancel sent right after
  // this call finds the run's flag. The run itself is a task of its own.
  VELLORA_TRY(prepared, prepare_compile(app.scope, app.compile, source_path, options));
  app.runtime.spawn([&app, prepared = std::move(prepared), request = std::move(request)]() mutable {
    answer_guarded(request, [&] {
      VELLORA_TRY(result, run_prepared_compile(std::move(prepared), app.runtime));
      reply_json(request, compile_result_to_json(result));
    });
  });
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
  table.push_back({"compile_document", RunsOn::Serial, run_compile_document});
  table.push_back({"cancel_compile", RunsOn::Serial, run_cancel_compile});
  // The probes start programs and wait for them: never on the serial command thread, where a
  // hanging engine would hold back every file and settings command.
  table.push_back({"get_compilers", RunsOn::Async, run_get_compilers});
  table.push_back({"detect_latex_installation", RunsOn::Async, run_detect_latex_installation});
}

}  // namespace vellora
