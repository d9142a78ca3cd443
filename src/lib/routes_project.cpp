#include "lib/route.h"

namespace vellora {

void add_project_routes(RouteTable&) {}

}  // namespace vellora
