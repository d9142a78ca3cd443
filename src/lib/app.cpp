#include "lib/app.h"

#include <chrono>

#include "platform/folders.h"

namespace vellora {

AppState& app_state() {
  static AppState app;
  return app;
}

Status open_app_database(AppState& app) {
  auto db = open_database(platform::app_data_dir(app.app.identifier));
  if (!db) return std::move(db).take_error();
  app.db = std::move(db).value();
  return ok_status();
}

void answer_call(AppState& app, std::string name, std::string_view body, Responder respond) {
  std::string shown = name;
  auto not_found = respond;
  if (!dispatch_command(app, make_request(std::move(name), body, false, std::move(respond))))
    not_found(Reply{false, to_json_text(Json(command_not_found(shown))), false});
}

void prepare_exit(AppState& app) { cancel_compile_and_wait(app.compile, std::chrono::seconds(2)); }

}  // namespace vellora
