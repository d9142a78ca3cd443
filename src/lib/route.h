#pragma once
// What a command family's routes file uses: the argument reader and the answer helpers.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/decode.h"
#include "lib/dispatch.h"

namespace vellora {

enum class RunsOn { Serial, Async };

struct Route {
  const char* name;
  RunsOn runs_on;
  void (*run)(AppState& app, CommandRequest& request);
};

using RouteTable = std::vector<Route>;

// Runs `route` for `request` where its kind runs (the serial thread or a new task), as the
// dispatcher does once it has found the route.
void run_route(AppState& app, const Route& route, CommandRequest&& request);
// Runs `route` here, answering "Command {} failed: {}" for any exception it lets escape.
void run_guarded(AppState& app, const Route& route, CommandRequest& request);
// The same for a command's later part that runs elsewhere (a task it started).
void answer_guarded(CommandRequest& request, const std::function<void()>& body);

// Decodes a call's arguments by key, with the exact "invalid args" texts.
class Args {
 public:
  explicit Args(const CommandRequest& request) : request_(request) {}

  Result<std::string> string(const char* key) const { return required<std::string>(key, decode::string); }
  Result<std::optional<std::string>> optional_string(const char* key) const {
    return optional<std::string>(key, decode::string);
  }
  Result<std::uint32_t> u32(const char* key) const { return required<std::uint32_t>(key, decode::u32); }
  Result<std::optional<std::uint32_t>> optional_u32(const char* key) const {
    return optional<std::uint32_t>(key, decode::u32);
  }
  Result<double> f64(const char* key) const { return required<double>(key, decode::f64); }
  Result<bool> boolean(const char* key) const { return required<bool>(key, decode::boolean); }
  Result<std::optional<bool>> optional_boolean(const char* key) const { return optional<bool>(key, decode::boolean); }
  Result<std::vector<std::string>> string_list(const char* key) const {
    return required<std::vector<std::string>>(key, decode::string_list);
  }
  // A record decoded by its own reader, which answers the JSON reader's complaint on failure.
  template <class T, class Read>
  Result<T> record(const char* key, Read read) const {
    return required<T>(key, read);
  }

  // A state that is not registered.
  Error state_not_managed(const char* input, const char* type) const;

 private:
  const CommandRequest& request_;

  Error fail(const char* key, const std::string& cause) const;
  // The value of `key`, or the failure of a missing or bytes-payload key.
  Result<const Json*> lookup(const char* key, bool required) const;

  template <class T, class Read>
  Result<T> required(const char* key, Read read) const {
    auto value = lookup(key, true);
    if (!value) return std::move(value).take_error();
    auto decoded = read(**value);
    if (!decoded) return fail(key, decoded.error());
    return std::move(decoded).value();
  }
  template <class T, class Read>
  Result<std::optional<T>> optional(const char* key, Read read) const {
    auto value = lookup(key, false);
    if (!value) return std::move(value).take_error();
    if (*value == nullptr || (*value)->is_null()) return std::optional<T>{};
    auto decoded = read(**value);
    if (!decoded) return fail(key, decoded.error());
    return std::optional<T>(std::move(decoded).value());
  }
};

// Answers.
void reply_error(CommandRequest& request, const std::string& message);
void reply_json(CommandRequest& request, const OrderedJson& value);
void reply_json(CommandRequest& request, const Json& value);
void reply_null(CommandRequest& request);
void reply_bytes(CommandRequest& request, std::string bytes);
// `WriteResult` {success, path}: the path exactly as the interface sent it.
void respond_write_result(CommandRequest& request, const Result<std::string>& written_path);
void respond_string_list(CommandRequest& request, const Result<std::vector<std::string>>& list);

// Takes the value of a Result or answers its error and returns from the route.
#define VELLORA_TRY(var, expr)                         \
  auto var##_result = (expr);                          \
  if (!var##_result) {                                 \
    ::vellora::reply_error(request, var##_result.error()); \
    return;                                            \
  }                                                    \
  auto var = std::move(var##_result).value()

// Answers the error of a Status and returns from the route.
#define VELLORA_CHECK(expr)                            \
  do {                                                 \
    auto vellora_status_ = (expr);                     \
    if (!vellora_status_) {                            \
      ::vellora::reply_error(request, vellora_status_.error()); \
      return;                                          \
    }                                                  \
  } while (0)

// Answers the "not managed" error when the database state is not registered yet.
#define VELLORA_REQUIRE_DB(args) \
  if (!app.db) return ::vellora::reply_error(request, (args).state_not_managed("db", "DbState").message)

// Each command family adds its routes here.
void add_settings_routes(RouteTable& table);
void add_project_routes(RouteTable& table);
void add_templates_routes(RouteTable& table);
void add_compiler_routes(RouteTable& table);
void add_packages_routes(RouteTable& table);
void add_synctex_routes(RouteTable& table);
void add_export_routes(RouteTable& table);
void add_cloud_routes(RouteTable& table);
void add_clerk_routes(RouteTable& table);

}  // namespace vellora
