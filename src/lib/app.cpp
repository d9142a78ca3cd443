/*
 * Wires the process-wide state to start-up, calls and shutdown. One function-local static holds
 * the single AppState. The database is opened and cut-off writes are finished before any command
 * runs. Bridge calls go to the dispatcher, with a fallback answer for unknown names, and exit
 * waits up to two seconds for a compilation to cancel. Under the automation switch, environment
 * variables replace the identity provider's settings before its key is read.
 */
#include "lib/app.h"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "commands/clerk.h"
#include "platform/folders.h"
#include "platform/unfinished_writes.h"

namespace vellora {

AppState& app_state() {
  // Built on first call, which C++ makes thread-safe, and kept until the process ends.
  static AppState app;
  return app;
}

Status open_app_database(AppState& app) {
  const auto data_dir = platform::app_data_dir(app.app.identifier);
  auto db = open_database(data_dir);
  if (!db) return std::move(db).take_error();
  app.db = std::move(db).value();
  // Before any command runs: a write in place that a crash cut off is finished first.
  platform::keep_unfinished_writes_in(*data_dir);
  platform::finish_unfinished_writes();
  return ok_status();
}

void answer_call(AppState& app, std::string name, std::string_view body, Responder respond) {
  // `name` and `respond` are moved into the request, so copies are kept for the not-found answer,
  // which is sent only when dispatch returns false.
  std::string shown = name;
  auto not_found = respond;
  if (!dispatch_command(app, make_request(std::move(name), body, false, std::move(respond))))
    not_found(Reply{false, to_json_text(Json(command_not_found(shown))), false});
}

void prepare_exit(AppState& app) { cancel_compile_and_wait(app.compile, std::chrono::seconds(2)); }

namespace {

const char* environment_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string configure_identity_provider() {
  // An unset variable reads as "", so the key must be non-empty. Empty items are skipped: "a,,b"
  // gives "a", then ",b" starts with a comma and is dropped, then "b"; a trailing comma adds
  // nothing.
  if (std::string_view(environment_text("VELLORA_AUTOMATION")) == "1" && *environment_text("VELLORA_TEST_CLERK_KEY")) {
    ClerkConfig config = built_in_clerk_config();
    config.publishable_key = environment_text("VELLORA_TEST_CLERK_KEY");
    config.extra_ca_file = environment_text("VELLORA_TEST_CLERK_CA");
    std::string_view targets = environment_text("VELLORA_TEST_CLERK_CONNECT_TO");
    while (!targets.empty()) {
      const size_t comma = targets.find(',');
      if (comma != 0) config.connect_to.emplace_back(targets.substr(0, comma));
      targets = comma == std::string_view::npos ? std::string_view() : targets.substr(comma + 1);
    }
    set_clerk_config(std::move(config));
  }
  return current_clerk_config().publishable_key;
}

}  // namespace vellora
