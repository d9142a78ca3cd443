#include "lib/route.h"

namespace vellora {

void add_packages_routes(RouteTable&) {}

}  // namespace vellora
