#include "lib/app.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "modules/database.h"
#include "lib/states.h"
#include "platform/folders.h"
#include "base/os_error.h"
#include "shell/context.h"
#include "shell/shell.h"

namespace vellora {
namespace {

constexpr size_t kContextStackBytes = 8 * 1024 * 1024;

// Shared between the context thread and `run`; whoever lets go last frees it.
struct ContextJob {
  shell::AssetTable assets;
  std::optional<shell::Context> result;
};

void* run_context_thread(void* raw) {
  auto job = *static_cast<std::shared_ptr<ContextJob>*>(raw);
  delete static_cast<std::shared_ptr<ContextJob>*>(raw);
  job->result = shell::build_app_context(job->assets);
  return nullptr;
}

// Builds the configuration on a one-off thread with a large stack and waits for it.
shell::Context build_context_on_thread(shell::AssetTable assets) {
  auto job = std::make_shared<ContextJob>(ContextJob{assets, std::nullopt});
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  auto* handed = new std::shared_ptr<ContextJob>(job);
  int code = pthread_create(&thread, &attributes, run_context_thread, handed);
  pthread_attr_destroy(&attributes);
  if (code != 0) {
    delete handed;
    fail_fast("unable to create thread with 8MiB stack: " + os_error_text(code));
  }
  pthread_setname_np(thread, "gen-context");
  if (int joined = pthread_join(thread, nullptr); joined != 0)
    fail_fast("failed to join the context thread: " + os_error_text(joined));
  if (!job->result) {
    std::fputs("building the generated Context failed\n", stderr);
    std::exit(101);
  }
  return std::move(*job->result);
}

}  // namespace

void run(int argc, char** argv) {
  // The process-wide states that exist from the start: no project open, no compilation running.
  // They live until the process ends; the shell never returns.
  static AppState app;

  shell::Context context = build_context_on_thread(shell::embedded_asset_table());
  app.app.identifier = context.app_identifier;

  std::vector<std::string> args(argv, argv + argc);
  shell::run_shell(app, std::move(context), std::move(args), [] () -> Status {
    auto db = open_database(platform::app_data_dir(app.app.identifier));
    if (!db) return std::move(db).take_error();
    app.db = std::move(db).value();
    return ok_status();
  });
}

}  // namespace vellora
