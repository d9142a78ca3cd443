#include "lib/route.h"

namespace vellora {

void add_export_routes(RouteTable&) {}

}  // namespace vellora
