// Threads with a stack of a chosen size (POSIX threads).
#include "platform/thread.h"

#include <pthread.h>

#include <memory>
#include <string>

#include "base/os_error.h"

namespace vellora::platform {
namespace {

// Takes ownership of the function that run_on_new_thread allocated, so it is destroyed once work
// returns.
void* run_work(void* raw) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(raw));
  (*work)();
  return nullptr;
}

}  // namespace

Status run_on_new_thread(std::size_t stack_bytes, const char* name, std::function<void()> work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  // pthread_create passes a single void*. Ownership goes to run_work once the thread starts, and
  // it stays here when creation fails, hence the delete below.
  auto* handed = new std::function<void()>(std::move(work));
  int code = pthread_create(&thread, &attributes, run_work, handed);
  pthread_attr_destroy(&attributes);
  if (code != 0) {
    delete handed;
    // Stack size in MiB: 8388608 >> 20 gives 8.
    return err("unable to create thread with " + std::to_string(stack_bytes >> 20) + "MiB stack: " + os_error_text(code));
  }
  // The name is set after creation, and its result is ignored.
  pthread_setname_np(thread, name);
  // Joining blocks the caller until work has ended, so the call is synchronous.
  if (int joined = pthread_join(thread, nullptr); joined != 0)
    return err(std::string("failed to join the ") + name + " thread: " + os_error_text(joined));
  return ok_status();
}

}  // namespace vellora::platform
