/*
 * Turns SyncTeX search outcomes into replies. A forward search becomes an array of boxes and an
 * inverse search a source position or null. A failure becomes either its message or the
 * {"reading":true} answer. Both writers go through write_failure, so the reading case is answered
 * the same way for each direction.
 */
#include "lib/synctex_json.h"

#include <cmath>

#include "lib/route.h"

namespace vellora {
namespace {

// Infinity and NaN have no JSON form, so they are written as null; a width computed as 1/0.0 comes
// out as null.
OrderedJson number(double value) { return std::isfinite(value) ? OrderedJson(value) : OrderedJson(nullptr); }

// The error of a search, or the answer that the data is being read.
void write_failure(CommandRequest& request, const SyncTexError& failure) {
  // Only a failure flagged as reading turns into a normal JSON reply; every other failure is an
  // error reply carrying its message as it stands.
  if (!failure.reading) return reply_error(request, failure.message);
  OrderedJson reading = OrderedJson::object();
  reading["reading"] = true;
  reply_json(request, reading);
}

}  // namespace

OrderedJson forward_boxes_to_json(const std::vector<ForwardBox>& boxes) {
  OrderedJson out = OrderedJson::array();
  for (const auto& box : boxes) {
    OrderedJson item = OrderedJson::object();
    item["page"] = box.page;
    item["h"] = number(box.h);
    item["v"] = number(box.v);
    item["width"] = number(box.width);
    item["height"] = number(box.height);
    out.push_back(std::move(item));
  }
  return out;
}

OrderedJson source_position_to_json(const std::optional<SourcePosition>& position) {
  if (!position) return nullptr;
  OrderedJson out = OrderedJson::object();
  out["file"] = position->file;
  out["line"] = position->line;
  out["column"] = position->column ? OrderedJson(*position->column) : OrderedJson(nullptr);
  return out;
}

void write_forward_boxes(CommandRequest& request, const Result<std::vector<ForwardBox>, SyncTexError>& outcome) {
  if (!outcome) return write_failure(request, outcome.failure());
  reply_json(request, forward_boxes_to_json(*outcome));
}

void write_inverse_result(CommandRequest& request, const Result<std::optional<SourcePosition>, SyncTexError>& outcome) {
  if (!outcome) return write_failure(request, outcome.failure());
  reply_json(request, source_position_to_json(*outcome));
}

}  // namespace vellora
