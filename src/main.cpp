// The program's entry: the fixed configuration (built on a thread of its own with an 8 MiB
// stack), then the shell, wired to the program's states and dispatcher. On Linux, naming the main
// thread would rename the process, which must stay "vellora", so the main thread keeps its name.
#include <string>
#include <utility>
#include <vector>

#include "lib/app.h"
#include "platform/process.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  using namespace vellora;
  // Before any thread or child exists: nothing the program starts may outlive it.
  platform::guard_started_processes();
  shell::prepare_environment();
  AppState& app = app_state();
  shell::Context context = shell::build_app_context_on_own_thread(shell::embedded_asset_table());
  app.app.identifier = context.app_identifier;
  context.identity_provider_key = configure_identity_provider();

  shell::ShellHooks hooks;
  hooks.setup = [&app] { return open_app_database(app); };
  hooks.call_command = [&app](std::string name, std::string_view body, shell::CommandResponder respond) {
    answer_call(app, std::move(name), body,
                [respond = std::move(respond)](Reply reply) { respond(reply.ok, std::move(reply.body), reply.binary); });
  };
  hooks.before_exit = [&app] { prepare_exit(app); };
  shell::run_shell(std::move(context), std::vector<std::string>(argv, argv + argc), std::move(hooks));
}
