#include "commands/clerk.h"
#include "commands/clerk_token.h"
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

// The secret store is a round trip on the session bus, and may wait for the user to unlock it.
void run_read_client_token(AppState& app, CommandRequest& request) {
  auto stored = app.runtime.blocking([&] { return read_client_token(app.client_token, configured_token_vault()); });
  reply_json(request, stored_client_token_to_json(stored));
}

void run_write_client_token(AppState& app, CommandRequest& request) {
  Args args(request);
  VELLORA_TRY(token, args.string("token"));
  auto storage =
      app.runtime.blocking([&] { return write_client_token(app.client_token, configured_token_vault(), token); });
  reply_json(request, token_storage_to_json(storage));
}

}  // namespace

void add_clerk_routes(RouteTable& table) {
  table.push_back({"clerk_fapi", RunsOn::Async, run_clerk_fapi});
  table.push_back({"read_client_token", RunsOn::Async, run_read_client_token});
  table.push_back({"write_client_token", RunsOn::Async, run_write_client_token});
}

}  // namespace vellora
