#pragma once
// The desktop shell: single instance, the window `main` with its web view, the page origin, the
// command bridge and the shell's plugins. Its GTK implementation lives in src/shell/gtk/.
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "lib/states.h"
#include "shell/context.h"

namespace vellora::shell {

// Called once on the main thread after the window exists and before the first command.
using SetupHook = std::function<Status()>;

// Runs the application until its window closes, then ends the process with status 0. A second
// start hands its arguments to the running instance and ends with status 0.
[[noreturn]] void run_shell(AppState& app, Context context, std::vector<std::string> argv, SetupHook setup);

}  // namespace vellora::shell
