#pragma once
// The SyncTeX family's records as JSON, keys in their fixed order.
#include <optional>
#include <vector>

#include "base/json.h"
#include "commands/synctex.h"
#include "lib/dispatch.h"

namespace vellora {

// [{"page","h","v","width","height"}, ...]; a number that is not finite is written as null.
OrderedJson forward_boxes_to_json(const std::vector<ForwardBox>& boxes);
// {"file","line","column"} (column null when unknown), or null when nothing was found.
OrderedJson source_position_to_json(const std::optional<SourcePosition>& position);

// Answer a search: its record, or its error message unchanged; a search that did not wait for a
// large file's first reading answers {"reading":true}.
void write_forward_boxes(CommandRequest& request, const Result<std::vector<ForwardBox>, SyncTexError>& outcome);
void write_inverse_result(CommandRequest& request, const Result<std::optional<SourcePosition>, SyncTexError>& outcome);

}  // namespace vellora
