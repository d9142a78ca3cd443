#pragma once
// The process-wide states, gathered for the dispatcher: each family's own state lives beside its
// commands, and each route hands a command only the states it needs.
#include <memory>

#include "base/runtime.h"
#include "commands/app_handle.h"
#include "commands/clerk_token.h"
#include "commands/compile_state.h"
#include "commands/synctex.h"
#include "modules/database.h"
#include "modules/scope.h"

namespace vellora {

struct AppState {
  AppHandle app;
  ProjectScope scope;
  CompileState compile;
  ClientTokenState client_token;
  SyncTexState synctex;
  std::unique_ptr<DbState> db;  // registered by the set-up hook before the first command
  Runtime runtime;
};

}  // namespace vellora
