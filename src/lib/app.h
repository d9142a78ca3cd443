#pragma once
// Process start-up on the program's side of the shell: the process-wide states the program
// starts with, the set-up hook that opens the database, the way a call of the bridge reaches the
// dispatcher, and what must happen before the process ends. main.cpp hands these to the shell.
#include <string>
#include <string_view>

#include "lib/dispatch.h"
#include "lib/states.h"

namespace vellora {

// The process-wide states: no project open, no compilation running, no database yet. They live
// until the process ends.
AppState& app_state();

// The set-up hook: creates the application-data folder, opens or creates vellora.db in it with
// its tables, and registers it as the database state. Writes in place keep their copies there
// from now on, and what a crash cut off is finished (platform/unfinished_writes.h).
Status open_app_database(AppState& app);

// Hands a call of the bridge to the dispatcher; a name that is not a command answers
// "Command {} not found". Answers once through `respond`, now or later, from any thread.
void answer_call(AppState& app, std::string name, std::string_view body, Responder respond);

// Before the process ends: a running compilation is cancelled so that its process tree is gone.
void prepare_exit(AppState& app);

// The identity provider's publishable key the program runs with, one value for the relay and the
// page: the one it was built with, or, under the test switch (VELLORA_AUTOMATION=1), a stand-in's
// named by VELLORA_TEST_CLERK_KEY, with a certificate authority to trust for it
// (VELLORA_TEST_CLERK_CA) and where its host name connects (VELLORA_TEST_CLERK_CONNECT_TO,
// "host:port:address:port" items separated by commas).
std::string configure_identity_provider();

}  // namespace vellora
