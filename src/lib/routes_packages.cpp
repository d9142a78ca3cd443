/*
 * Registers check_latex_packages, which looks up the named packages on the blocking pool and
 * answers with their list.
 */
#include "commands/packages.h"
#include "lib/route.h"

namespace vellora {
namespace {

void run_check_latex_packages(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(names, args.string_list("names"));
  // names is moved into the call and is not used again afterwards.
  auto found = app.runtime.blocking([&] { return check_latex_packages(std::move(names)); });
  respond_string_list(request, found);
}

}  // namespace

void add_packages_routes(RouteTable& table) {
  table.push_back({"check_latex_packages", RunsOn::Async, run_check_latex_packages});
}

}  // namespace vellora
