/*
 * Routes each named call to the command that serves it, and makes sure the caller hears back. The
 * route map is built once, from every family's table, the first time it is needed.
 * dispatch_command looks the name up, and run_route either queues the job on the serial thread or
 * spawns it as a task, carrying the request by value. answer_guarded wraps the request's responder
 * so that it records an answer going out, then turns any escaping exception into a failure reply
 * unless an answer was already sent. Args reads keyed arguments from the parsed JSON, and the
 * reply helpers wrap each body in a Reply with its success and binary flags.
 */
#include "lib/dispatch.h"

#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include "lib/route.h"

namespace vellora {
namespace {

using RouteMap = std::unordered_map<std::string_view, Route>;

// A function-local static is built once, on first call, even when threads race to it. The keys
// view the routes' own name text, so a name must live as long as the map; every shown table uses
// string literals.
const RouteMap& routes() {
  static const RouteMap map = [] {
    RouteTable table;
    add_settings_routes(table);
    add_project_routes(table);
    add_templates_routes(table);
    add_compiler_routes(table);
    add_packages_routes(table);
    add_synctex_routes(table);
    add_export_routes(table);
    add_cloud_routes(table);
    add_clerk_routes(table);
    RouteMap m;
    // A name added twice keeps its first route, because emplace leaves an existing key alone.
    for (const auto& route : table) m.emplace(route.name, route);
    return m;
  }();
  return map;
}

}  // namespace

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

// An empty body parses as "{}", so a call with no arguments reads optional keys as absent instead
// of failing. A bytes body, or text that does not parse, leaves args empty, and every Args lookup
// then reports the bytes-payload failure.
CommandRequest make_request(std::string name, std::string_view body, bool body_is_bytes, Responder respond) {
  CommandRequest request{std::move(name), std::nullopt, std::move(respond)};
  if (!body_is_bytes) {
    auto parsed = parse_json(body.empty() ? std::string_view("{}") : body);
    if (parsed) request.args = std::move(parsed).value();
  }
  return request;
}

bool dispatch_command(AppState& app, CommandRequest&& request) {
  const auto& map = routes();
  auto it = map.find(request.name);
  // On an unknown name the request is not moved from, so the caller can still answer it with
  // command_not_found.
  if (it == map.end()) return false;
  run_route(app, it->second, std::move(request));
  return true;
}

void run_route(AppState& app, const Route& route, CommandRequest&& request) {
  // The job holds its own copy of the Route and takes the request by move, but holds app by
  // reference: the AppState must outlive every queued or spawned job.
  auto job = [&app, route, request = std::move(request)]() mutable { run_guarded(app, route, request); };
  if (route.runs_on == RunsOn::Serial) app.runtime.post_serial(std::move(job));
  else app.runtime.spawn(std::move(job));
}

// What a command did not foresee (memory running out, a library's exception) must not end the
// program, nor leave the page waiting: the call gets the error text instead, and only when the
// command had not answered yet.
void run_guarded(AppState& app, const Route& route, CommandRequest& request) {
  answer_guarded(request, [&] { route.run(app, request); });
}

void answer_guarded(CommandRequest& request, const std::function<void()>& body) {
  // The flag is shared because the wrapping responder may be copied into a task the body hands the
  // request to, and it must still mark the answer sent from there.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  const std::string name = request.name;  // the body may hand the request on
  const Responder respond = std::move(request.respond);
  request.respond = [answered, respond](Reply reply) {
    answered->store(true);
    respond(std::move(reply));
  };
  std::string failure;
  try {
    // On a normal return nothing more is sent here: the body, or whatever it handed the request
    // to, does the answering.
    body();
    return;
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  // exchange checks and sets the flag in one step, so a command that replied and then threw gets
  // no second reply. Example: a std::runtime_error("disk full") escaping open_project answers
  // ok=false with the JSON string "Command open_project failed: disk full".
  if (!answered->exchange(true))
    respond(Reply{false, to_json_text(Json("Command " + name + " failed: " + failure)), false});
}

// --- argument reader -------------------------------------------------------------------------

Error Args::fail(const char* key, const std::string& cause) const {
  // Example: key "path" on read_file with cause "missing" gives "invalid args `path` for command
  // `read_file`: missing".
  return err("invalid args `" + std::string(key) + "` for command `" + request_.name + "`: " + cause);
}

Error Args::state_not_managed(const char* input, const char* type) const {
  return err("state `" + std::string(type) + "` is not managed for input `" + input + "` of command `" +
             request_.name + "`");
}

// Checks run in a fixed order: a bytes payload first, then a duplicate field recorded for this
// key, then a required key that is missing. Arguments that are not an object yield no key, so
// required keys fail as missing and optional ones read as absent. The returned pointer points into
// the request's args and is valid only while the request is.
Result<const Json*> Args::lookup(const char* key, bool required) const {
  if (!request_.args)
    return fail(key, "command " + request_.name + " expected a value for key " + key +
                         " but the IPC call used a bytes payload");
  const ParsedJson& args = *request_.args;
  // A duplicate is reported only for the top-level key it belongs to, so the call's other keys
  // still decode.
  if (args.duplicate && args.duplicate->top_key == key) return fail(key, "duplicate field `" + args.duplicate->key + "`");
  const Json* found = nullptr;
  if (args.value.is_object()) {
    auto it = args.value.find(key);
    if (it != args.value.end()) found = &*it;
  }
  if (!found && required) return fail(key, "command " + request_.name + " missing required key " + key);
  // A missing optional key comes back as nullptr, which Args::optional treats the same as an
  // explicit null.
  return found;
}

// --- answers ---------------------------------------------------------------------------------

void reply_error(CommandRequest& request, const std::string& message) {
  // The message becomes a JSON string, quoted and escaped, and ok is false.
  request.respond(Reply{false, to_json_text(Json(message)), false});
}

void reply_json(CommandRequest& request, const OrderedJson& value) {
  request.respond(Reply{true, to_json_text(value), false});
}

void reply_json(CommandRequest& request, const Json& value) { request.respond(Reply{true, to_json_text(value), false}); }

// The body is the literal JSON text null, which tells the page the command succeeded with no
// value.
void reply_null(CommandRequest& request) { request.respond(Reply{true, "null", false}); }

// The binary flag makes the body go out as raw bytes and not as JSON text.
void reply_bytes(CommandRequest& request, std::string bytes) { request.respond(Reply{true, std::move(bytes), true}); }

void respond_write_result(CommandRequest& request, const Result<std::string>& written_path) {
  if (!written_path) return reply_error(request, written_path.error());
  // Keys keep their insertion order, so the page always sees success and then path.
  OrderedJson record;
  record["success"] = true;
  record["path"] = *written_path;
  reply_json(request, record);
}

void respond_string_list(CommandRequest& request, const Result<std::vector<std::string>>& list) {
  if (!list) return reply_error(request, list.error());
  reply_json(request, Json(*list));
}

}  // namespace vellora
