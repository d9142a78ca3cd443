#pragma once
// The desktop shell: single instance, the window `main` with its web view, the page origin, the
// command bridge and the shell's plugins. Its GTK implementation lives in src/shell/gtk/. The
// shell knows no command: it hands every call of the page to the hook it is given.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/context.h"

namespace vellora::shell {

// The one answer of a call: a JSON text (or raw bytes) when `ok`, else a JSON string holding the
// message. May be called from any thread, exactly once.
using CommandResponder = std::function<void(bool ok, std::string body, bool binary)>;

struct ShellHooks {
  // Called once on the main thread after the window exists and before the first command.
  std::function<Status()> setup;
  // Takes a call of the page (the command's name and its JSON arguments) and answers it.
  std::function<void(std::string name, std::string_view body, CommandResponder respond)> call_command;
  // Called on the main thread after the window has closed, before the process ends.
  std::function<void()> before_exit;
};

// Sets what GTK's start needs in the process's environment (taken back once GTK has started).
// Call it first in main, before any thread starts.
void prepare_environment();

// Runs the application until its window closes, then ends the process with status 0. A second
// start hands its arguments to the running instance and ends with status 0.
[[noreturn]] void run_shell(Context context, std::vector<std::string> argv, ShellHooks hooks);

}  // namespace vellora::shell
