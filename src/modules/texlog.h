#pragma once
// Reads the console log of a TeX engine run (started with -file-line-error and a wide
// max_print_line) into the problems the interface lists: errors, warnings and box notes, each
// with the file TeX was reading, a line number where the log gives one, and for errors the
// source text around the error. Writes the engine reports as failed (a full disk), however many
// lines and in whichever engine's words, are one error that says why in words, without a file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

enum class Severity { Error, Warning, Info };

// "error", "warning", "info"
const char* severity_name(Severity severity);

// Where a problem's file lies when it is not in the project that was built: a file of the TeX
// installation (a package, a class), or any other place.
enum class OutsidePlace { TexInstallation, Elsewhere };

// "texInstallation", "elsewhere"
const char* outside_place_name(OutsidePlace place);

struct Diagnostic {
  Severity severity = Severity::Error;
  std::optional<std::string> file;
  std::optional<std::uint32_t> line;
  std::string message;
  std::optional<std::string> context;
  // Set by the compilation, which knows the project (the parser does not): none for a file in
  // the project, and for a file named only as the log names it.
  std::optional<OutsidePlace> outside_project = std::nullopt;

  bool operator==(const Diagnostic&) const = default;
};

// How many problems of one severity a log yields at most. Past it, the rest of that severity are
// counted in one closing problem (no file, no line) that says how many more the log holds: a
// runaway document gives tens of thousands, which no one reads one by one and which would cost
// the interface far more than the run itself.
inline constexpr size_t kMaxListedPerSeverity = 1000;

// The problems of one log, in the order their first lines appear (within the bound above). A pure function: it reads no
// file and keeps no state between calls; safe to call from several threads at once.
std::vector<Diagnostic> parse_tex_log(std::string_view log);

// Compiles the log patterns; parse_tex_log does it on first use.
void init_log_patterns();

}  // namespace vellora
