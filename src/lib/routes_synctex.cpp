#include "lib/route.h"

namespace vellora {

void add_synctex_routes(RouteTable&) {}

}  // namespace vellora
