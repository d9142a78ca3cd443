#pragma once
// A test seam's hook: one process-wide function that tests install for a scope and the platform
// layer asks before a call it may make fail. Asking costs one atomic load while none is installed
// (the program itself never installs one). Internal to src/platform/.
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/file_faults.h"

namespace vellora::platform {

template <class Hook>
class FaultHook {
 public:
  void install(Hook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::make_shared<const Hook>(std::move(hook));
    present_.store(true, std::memory_order_release);
  }
  void remove() {
    std::lock_guard lock(mutex_);
    hook_.reset();
    present_.store(false, std::memory_order_release);
  }
  // The error number of the fault the installed hook answers for `site`, or 0.
  template <class Site>
  int error_for(const Site& site) const {
    if (!present_.load(std::memory_order_acquire)) return 0;
    std::shared_ptr<const Hook> hook;
    {
      std::lock_guard lock(mutex_);
      hook = hook_;
    }
    if (!hook) return 0;
    auto fault = (*hook)(site);
    if (!fault) return 0;
    switch (*fault) {
      case SimulatedFault::NoSpace: return ENOSPC;
      case SimulatedFault::ReadOnlyFileSystem: return EROFS;
      case SimulatedFault::PermissionDenied: return EACCES;
      case SimulatedFault::IoError: break;
    }
    return EIO;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Hook> hook_;
  std::atomic<bool> present_{false};
};

}  // namespace vellora::platform
