#pragma once
// JSON forms of the server commands' arguments and answers.
#include "base/json.h"
#include "base/result.h"
#include "commands/cloud_connection.h"
#include "commands/cloud_files.h"
#include "commands/cloud_link_status.h"
#include "commands/cloud_pull.h"
#include "commands/cloud_push.h"

namespace vellora {

// {"url", "token"} (both strings, other keys ignored) or ["url", "token"]; the reader's complaint
// on failure.
Result<ServerAuth> server_auth_from_json(const Json& value);

OrderedJson cloud_link_to_json(const CloudLink& link);
OrderedJson link_status_to_json(const LinkStatus& status);
OrderedJson push_outcome_to_json(const PushOutcome& outcome);
Json pull_summary_to_json(const PullSummary& summary);

}  // namespace vellora
