#pragma once
// SyncTeX navigation between source lines and PDF positions: the distribution's `synctex`
// program first, our own reading of the SyncTeX file when the program cannot answer.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "modules/scope.h"
#include "modules/synctex_native.h"
#include "modules/synctex_readings.h"
#include "modules/synctex_search.h"

namespace vellora {

// What the SyncTeX commands keep between calls: what reading SyncTeX files found, so that a bad
// file costs one refusal, not one per search, a file is judged once before the program reads it,
// and a large file is read once.
struct SyncTexState {
  SyncTexReadings readings;
};

// Where a point of the PDF came from: a file of the open project (display form), its line and,
// when the program knows it, its column.
struct SourcePosition {
  std::string file;
  std::uint32_t line = 0;
  std::optional<std::uint32_t> column;
};

// One result block of the program's output: (key, value) pairs in output order, the first
// always "Output".
using ToolRecord = std::vector<std::pair<std::string, std::string>>;

// The value of the first pair with exactly `key`, or nothing.
std::optional<std::string_view> tool_value(const ToolRecord& record, std::string_view key);

// The PDF named by `pdf_path` (resolved inside `root`) when SyncTeX data lies beside it.
// Errors: those of resolve_in_project, "'{}' is not a PDF file", "No SyncTeX data for this
// PDF. Compile the document first.".
Result<std::filesystem::path> find_synctex_data(const std::filesystem::path& root, const std::string& pdf_path);

// Whether the program may be asked about `pdf`: only when it is there and would read the file our
// reader reads (it prefers `{stem}.synctex`, we `{stem}.synctex.gz`: beside each other, the plain
// one is what an earlier build left), not when a SyncTeX name beside it is a pipe, a device or a
// folder, which the program would wait on or stumble over (our reader refuses them), and not when
// the file is large or holds more than our reader reads. The program reads the whole file again
// in every search (about 100 to 190 bytes a line), so the file is judged by our bounds first
// (SyncTexReadings::judge, once for each version of the file).
bool tool_may_read(const std::filesystem::path& pdf, SyncTexState& state);

// The most of its standard output the program may write: an answer about one line of a document
// takes kilobytes. Past it the program is stopped, as one that did not answer.
inline constexpr std::size_t kMaxToolOutput = std::size_t{16} << 20;

// Runs `synctex` with `args` in `folder` and answers its standard output, or nothing when it
// could not start, did not exit with 0, wrote more than kMaxToolOutput or did not finish within
// the tools' time limit (it is then stopped with everything it started). What it writes on its
// error output is not read.
std::optional<std::string> run_synctex_tool(const std::vector<std::string>& args, const std::filesystem::path& folder);

// The records between "SyncTeX result begin" and "SyncTeX result end".
std::vector<ToolRecord> parse_synctex_tool_output(std::string_view text);

// The rectangle a `view` record describes, or nothing without a usable "Page", "h" and "v".
std::optional<ForwardBox> tool_record_to_box(const ToolRecord& record);

// The rectangles of the PDF that `line` of `source_path` produced (possibly none). Without
// `wait_for_reading`, a search that would first read a large file whole answers at once with the
// error whose `reading` is set, and a search that waits reads it.
Result<std::vector<ForwardBox>, SyncTexError> synctex_forward(ProjectScope& scope, SyncTexState& state,
                                                              const std::string& pdf_path, const std::string& source_path,
                                                              std::uint32_t line, std::optional<std::uint32_t> column,
                                                              bool wait_for_reading = true);

// The source position of the point (x, y) of `page`, or nothing when none is known. A line past
// the end of its file (as the program or the data may name) is never the answer. Without
// `wait_for_reading`, as synctex_forward.
Result<std::optional<SourcePosition>, SyncTexError> synctex_inverse(ProjectScope& scope, SyncTexState& state,
                                                                    const std::string& pdf_path, std::uint32_t page,
                                                                    double x, double y, bool wait_for_reading = true);

}  // namespace vellora
