#include "base/runtime.h"

namespace vellora {

Runtime::Runtime() = default;

Runtime::~Runtime() { join(); }

void Runtime::join() {
  serial_.join();
  workers_.join();
  blocking_.join();
}

}  // namespace vellora
