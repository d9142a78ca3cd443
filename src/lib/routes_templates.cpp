#include "lib/route.h"

namespace vellora {

void add_templates_routes(RouteTable&) {}

}  // namespace vellora
