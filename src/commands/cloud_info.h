#pragma once
// The server commands that touch no project: health check, project list and delete.
#include <string>

#include "commands/cloud_connection.h"

namespace vellora {

// The server's reply to GET /v1/health at `url` (no token sent).
Result<Json> server_health(const std::string& url);
// The server's list of the user's projects.
Result<Json> cloud_list(const ServerAuth& auth);
// Deletes a server project: done when the server answers 204, or a 2xx {"deleted": id}; any
// other answer is an error.
Status cloud_delete(const ServerAuth& auth, const std::string& id);

}  // namespace vellora
