#pragma once
#include "base/json.h"
#include "commands/export.h"

namespace vellora {

// {"kind": "zip"} or {"kind": "pdf", "path": "..."}; also ["zip"] and ["pdf", path].
Result<ExportKind> export_kind_from_json(const Json& value);

// The destination text: a path or a file: URL.
Result<std::string> export_dest_from_json(const Json& value);

}  // namespace vellora
