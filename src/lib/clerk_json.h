#pragma once
#include "base/json.h"
#include "commands/clerk.h"
#include "commands/clerk_token.h"

namespace vellora {

// {"method", "url", "headers"?, "body"?} or [method, url, headers, body].
Result<FapiRequest> fapi_request_from_json(const Json& value);

// {"status", "headers", "body"} in that order.
OrderedJson fapi_response_to_json(const FapiResponse& response);

// {"token" (text or null), "storage" ("secret-store" or "memory")}.
OrderedJson stored_client_token_to_json(const StoredClientToken& stored);

// {"storage"}.
OrderedJson token_storage_to_json(TokenStorage storage);

}  // namespace vellora
