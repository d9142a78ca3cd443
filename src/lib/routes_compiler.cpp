#include "lib/route.h"

namespace vellora {

void add_compiler_routes(RouteTable&) {}

}  // namespace vellora
