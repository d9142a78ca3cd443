#pragma once
// The compilation records as JSON: keys in their fixed order, absent values as null.
#include <string>
#include <vector>

#include "base/json.h"
#include "commands/compiler.h"

namespace vellora {

// The most of a run's log a record carries: a runaway document can print gigabytes, and the
// interface shows the log as one text. A longer log keeps its start and its end.
inline constexpr size_t kMaxLogBytes = 2 * 1024 * 1024;

OrderedJson diagnostic_to_json(const Diagnostic& diagnostic);
OrderedJson compile_result_to_json(const CompileResult& result);
// The compact JSON text of the record, as compile_document answers it.
Result<std::string> write_compile_result(const CompileResult& result);

OrderedJson engine_list_to_json(const std::vector<EngineInfo>& engines);
OrderedJson latex_installation_to_json(const LatexInstallation& installation);

// The `options` argument of compile_document: an object, or an array of its values in order
// (engine, outputDirectory, synctex, interactionMode[, timeoutSecs]).
Result<CompileOptions> compile_options_from_json(const Json& value);

}  // namespace vellora
