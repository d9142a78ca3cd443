#pragma once
#include "base/json.h"
#include "commands/clerk.h"

namespace vellora {

// {"method", "url", "headers"?, "body"?} or [method, url, headers, body].
Result<FapiRequest> fapi_request_from_json(const Json& value);

// {"status", "headers", "body"} in that order.
OrderedJson fapi_response_to_json(const FapiResponse& response);

}  // namespace vellora
