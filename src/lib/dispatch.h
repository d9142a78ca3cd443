#pragma once
// The command dispatcher: every call of the interface arrives here by name.
#include <functional>
#include <optional>
#include <string>

#include "base/json.h"
#include "lib/states.h"

namespace vellora {

// The one answer of a call: a JSON text (or raw bytes) on success, a JSON string holding the
// message on failure.
struct Reply {
  bool ok = false;
  std::string body;
  bool binary = false;
};

using Responder = std::function<void(Reply)>;

struct CommandRequest {
  std::string name;
  std::optional<ParsedJson> args;  // absent when the call carried raw bytes
  Responder respond;
};

// Builds a request from a call's JSON text; text that is not JSON counts as a bytes payload.
CommandRequest make_request(std::string name, std::string_view body, bool body_is_bytes, Responder respond);

// Answers true when `request.name` is a command: the call is then answered once, now or later.
// Serial commands run one at a time on the serial command thread; async commands run as tasks.
bool dispatch_command(AppState& app, CommandRequest&& request);

// "Command {} not found"
std::string command_not_found(const std::string& name);

}  // namespace vellora
