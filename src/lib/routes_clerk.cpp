#include "commands/clerk.h"
#include "lib/clerk_json.h"
#include "lib/route.h"

namespace vellora {
namespace {

void run_clerk_fapi(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(fapi_request, args.record<FapiRequest>("request", fapi_request_from_json));
  // The exchange waits on the network for up to its time-out: keep the task workers free.
  VELLORA_TRY(response, app.runtime.blocking([&] { return clerk_fapi(fapi_request); }));
  reply_json(request, fapi_response_to_json(response));
}

}  // namespace

void add_clerk_routes(RouteTable& table) { table.push_back({"clerk_fapi", RunsOn::Async, run_clerk_fapi}); }

}  // namespace vellora
