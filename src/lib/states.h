#pragma once
// The process-wide states that commands receive, and the application handle.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "modules/database.h"
#include "base/runtime.h"
#include "modules/scope.h"

namespace vellora {

// The running compilation's cancel flag; present only while a compilation runs.
struct CompileState {
  std::mutex mutex;
  std::shared_ptr<std::atomic<bool>> cancel_flag;
};

// What commands may ask of the application itself: its identifier (which names the per-user
// data folder) and the shell's services. The shell fills the hooks; tests leave them empty or
// fill them with their own.
struct AppHandle {
  std::string identifier = "com.corvane.vellora";
  // Sends an event with a JSON payload to every page.
  std::function<void(const std::string& event, const std::string& payload_json)> emit;
};

struct AppState {
  AppHandle app;
  ProjectScope scope;
  CompileState compile;
  std::unique_ptr<DbState> db;  // registered by the set-up hook before the first command
  Runtime runtime;
};

}  // namespace vellora
