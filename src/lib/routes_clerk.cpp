#include "lib/route.h"

namespace vellora {

void add_clerk_routes(RouteTable&) {}

}  // namespace vellora
