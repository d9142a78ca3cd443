// Fuzz target: the TeX log parser, on any bytes a local or remote engine run may print. Besides
// crashes, hangs and sanitizer reports, a log written with CR LF line ends must read exactly like
// the same log with LF; no severity lists more than its bound (and one closing count), and no
// context ends in TeX's ^^M.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "modules/texlog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);
  const auto problems = vellora::parse_tex_log(log);
  std::size_t per_severity[3] = {0, 0, 0};
  for (const auto& problem : problems) {
    if (problem.context && problem.severity != vellora::Severity::Error) vellora::fuzz::finding("context on a non-error");
    if (problem.context && problem.context->ends_with("^^M")) vellora::fuzz::finding("context ends in ^^M");
    if (++per_severity[static_cast<std::size_t>(problem.severity)] > vellora::kMaxListedPerSeverity + 1)
      vellora::fuzz::finding("more problems of one severity than the bound");
  }

  if (log.find('\r') == std::string_view::npos) {
    std::string crlf;
    crlf.reserve(size + size / 8);
    for (char c : log) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    if (vellora::parse_tex_log(crlf) != problems) vellora::fuzz::finding("CR LF line ends read differently");
  }
  return 0;
}
