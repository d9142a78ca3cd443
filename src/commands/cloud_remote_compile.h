#pragma once
// Compiling the open project on the server: upload its files, write back the PDF and SyncTeX
// file beside the source with the server's working folder rewritten to the project folder, and
// answer the same record as a local compilation.
#include <optional>
#include <string>
#include <string_view>

#include "commands/cloud_connection.h"
#include "commands/compiler.h"
#include "modules/scope.h"

namespace vellora {

Result<CompileResult> remote_compile(ProjectScope& scope, const ServerAuth& auth, const std::string& source_path,
                                     const std::string& engine);

// Every occurrence of the server's working folder `workdir` in `text` replaced by the local
// project folder, in its own form and with "/" separators.
std::string rewrite_server_paths(std::string_view text, std::string_view workdir, std::string_view local);

// The server's base64 gzip SyncTeX data with its paths rewritten, as a new gzip file; none when
// the data is not base64, not gzip or not UTF-8.
std::optional<std::string> store_server_synctex(std::string_view data, std::string_view workdir, std::string_view local);

}  // namespace vellora
