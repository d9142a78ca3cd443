#include "lib/route.h"

namespace vellora {

void add_cloud_routes(RouteTable&) {}

}  // namespace vellora
