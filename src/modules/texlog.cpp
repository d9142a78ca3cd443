#include "modules/texlog.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/os_error.h"
#include "base/utf8.h"

namespace vellora {
namespace {

// --- patterns ------------------------------------------------------------------------------------

// One compiled pattern: Perl syntax with Unicode-aware classes, '.' stopping only at a line feed.
// Subjects are valid UTF-8 (the parser makes sure of it).
class Pattern {
 public:
  explicit Pattern(const char* source) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED,
                          PCRE2_UTF | PCRE2_UCP, &error, &offset, context);
    pcre2_compile_context_free(context);
    if (!code_) {
      std::fprintf(stderr, "log pattern failed to compile at %zu: %s\n", static_cast<size_t>(offset), source);
      std::abort();
    }
    jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
  }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Matches `subject` (searching from its start) and leaves the groups in `data`.
  bool match(std::string_view subject, pcre2_match_data* data) const {
    auto text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    int rc = jit_ ? pcre2_jit_match(code_, text, subject.size(), 0, PCRE2_NO_UTF_CHECK, data, nullptr)
                  : pcre2_match(code_, text, subject.size(), 0, PCRE2_NO_UTF_CHECK, data, nullptr);
    return rc > 0;
  }

 private:
  pcre2_code* code_ = nullptr;
  bool jit_ = false;
};

struct LogPatterns {
  Pattern file_line{R"(^((?:[A-Za-z]:)?[^:\s(][^:]*\.[A-Za-z0-9]+):(\d+): (.+)$)"};
  Pattern warning{
      R"(^(?:(?:LaTeX|Package \S+|Class \S+|LaTeX Font|LaTeX \S+) Warning|pdfTeX warning(?: \([^)]*\))?|Warning): (.*)$)"};
  Pattern input_line{R"(on input line (\d+))"};
  Pattern box{
      R"(^(?:Over|Under)full \\[hv]box \(.*?\) (?:in paragraph at lines (\d+)--\d+|in alignment at lines (\d+)--\d+|detected at line (\d+)|has occurred while \\output is active))"};
  Pattern context{R"(^l\.(\d+) ?(.*)$)"};
  // An engine's report of a write it could not make, with the system's reason when it gives one:
  // "fflush() failed (No space left on device)", "fwrite() failed".
  Pattern write_failed{R"((?:fflush|fwrite|fclose|fputs|fputc|putc|write)\(\) failed(?: \(([^()]*)\))?)"};
  // The same as perror prints it on a line of its own: "fclose: No space left on device".
  Pattern perror_write{R"(^(?:fclose|fflush|fwrite|fputs|fputc|write|close): (.+)$)"};
};

const LogPatterns* g_patterns = nullptr;
std::once_flag g_patterns_once;

const LogPatterns& patterns() {
  std::call_once(g_patterns_once, [] { g_patterns = new LogPatterns(); });
  return *g_patterns;
}

// Match data for up to four groups, one per thread.
class Groups {
 public:
  Groups() : data_(pcre2_match_data_create(5, nullptr)) {}
  ~Groups() { pcre2_match_data_free(data_); }
  Groups(const Groups&) = delete;
  Groups& operator=(const Groups&) = delete;
  pcre2_match_data* data() const { return data_; }

  // Group `n` of the last match on `subject`, or nothing when it took no part.
  std::optional<std::string_view> group(std::string_view subject, int n) const {
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
    if (ovector[2 * n] == PCRE2_UNSET) return std::nullopt;
    return subject.substr(ovector[2 * n], ovector[2 * n + 1] - ovector[2 * n]);
  }

 private:
  pcre2_match_data* data_;
};

// --- text helpers ----------------------------------------------------------------------------------

// Length of the Unicode white-space character at the start of `s`, 0 when there is none.
size_t space_at(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c < 0xC2) return 0;
  size_t left = s.size() - i;
  if (c == 0xC2 && left >= 2 && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) return 2;
  if (left < 3) return 0;
  if (c == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(i + 1) == 0x80) {
    unsigned char d = b(i + 2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;  // U+2000-200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length of the Unicode white-space character that ends at `end` (exclusive), 0 when none.
size_t space_before(std::string_view s, size_t end) {
  unsigned char c = static_cast<unsigned char>(s[end - 1]);
  if (c < 0x80) return space_at(s, end - 1);
  for (size_t len = 2; len <= 3 && len <= end; ++len)
    if (space_at(s, end - len) == len) return len;
  return 0;
}

std::string_view trim_start(std::string_view s) {
  size_t i = 0, n;
  while (i < s.size() && (n = space_at(s, i)) > 0) i += n;
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  size_t end = s.size(), n;
  while (end > 0 && (n = space_before(s, end)) > 0) end -= n;
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

bool is_blank(std::string_view s) { return trim_start(s).empty(); }

bool begins_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The message of an error line that begins with '!': TeX's own ("! Undefined control sequence.")
// and the engines' ("!pdfTeX error: pdflatex: fflush() failed (No space left on device)").
std::optional<std::string_view> bang_message(std::string_view s) {
  if (s.size() >= 2 && s[0] == '!' && s[1] == ' ') return s.substr(2);
  for (std::string_view prefix : {std::string_view("!pdfTeX error: "), std::string_view("!LuaTeX error: ")})
    if (begins_with(s, prefix)) return s.substr(prefix.size());
  return std::nullopt;
}

// XeTeX's PDF writer stops with a line of this form ("Unable to open "main.pdf".").
constexpr std::string_view kPdfWriterFatal = "xdvipdfmx:fatal: ";

// A captured number as a line number: ASCII digits only, at most 4294967295.
std::optional<std::uint32_t> line_number(std::optional<std::string_view> digits) {
  if (!digits || digits->empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits->data(), digits->data() + digits->size(), value);
  if (ec != std::errc() || end != digits->data() + digits->size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split_lines(std::string_view log) {
  std::vector<std::string_view> lines;
  size_t count = 1;
  const char* end = log.data() + log.size();
  for (const char* p = log.data(); (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p)
    ++count;
  lines.reserve(count);
  size_t start = 0;
  while (start < log.size()) {
    const void* hit = std::memchr(log.data() + start, '\n', log.size() - start);
    size_t end = hit ? static_cast<size_t>(static_cast<const char*>(hit) - log.data()) : log.size();
    size_t stop = end;
    if (hit && stop > start && log[stop - 1] == '\r') --stop;
    lines.push_back(log.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

// --- the parser ---------------------------------------------------------------------------------------

class Parser {
 public:
  Parser(const std::vector<std::string_view>& lines, const LogPatterns& p) : lines_(lines), p_(p) {}

  std::vector<Diagnostic> run() {
    // Each diagnostic starts on a line of its own, and rarely more than every other line holds
    // one: one allocation instead of a chain of regrowths (which, fresh memory being faulted in
    // page by page, cost more than the parsing itself).
    out_.reserve(std::min(lines_.size() / 2 + 1, 3 * kMaxListedPerSeverity + 3));
    size_t i = 0;
    while (i < lines_.size()) {
      std::string_view line = lines_[i];
      if (file_line(line)) {
        i = error(i, std::string(*groups_.group(line, 1)), line_number(groups_.group(line, 2)),
                  *groups_.group(line, 3));
      } else if (auto bang = bang_message(line)) {
        i = error(i, current_file(), std::nullopt, *bang);
      } else if (warning(line)) {
        i = warning_at(i);
      } else if (box(line)) {
        i = box_at(i);
      } else if (perror_write(line)) {
        ++i;
      } else if (begins_with(line, kPdfWriterFatal)) {
        i = error(i, std::nullopt, std::nullopt, line.substr(kPdfWriterFatal.size()));
      } else {
        scan_parentheses(line);
        ++i;
      }
    }
    for (Severity severity : {Severity::Error, Severity::Warning, Severity::Info}) {
      size_t more = unlisted_[static_cast<size_t>(severity)];
      if (more > 0) out_.push_back(Diagnostic{severity, std::nullopt, std::nullopt, unlisted_note(severity, more), std::nullopt});
    }
    return std::move(out_);
  }

 private:
  const std::vector<std::string_view>& lines_;
  const LogPatterns& p_;
  Groups groups_;
  // The open parentheses, innermost last, as runs: each run is a file opened (or, at the bottom,
  // nothing) and the parentheses that opened no file inside it. The current file is then the top
  // run's, found without walking down the stack, and a log of millions of parentheses that open
  // nothing keeps one entry.
  struct OpenRun {
    std::string_view file;  // empty when no file is open
    size_t depth;
  };
  std::vector<OpenRun> open_files_;
  std::vector<Diagnostic> out_;
  // Per severity: how many are listed, and how many more were found past the bound.
  size_t listed_[3] = {0, 0, 0};
  size_t unlisted_[3] = {0, 0, 0};
  bool has_error_ = false;
  // The one problem that says the build's output could not be written (its index in out_), and
  // whether it already gives the system's reason.
  std::optional<size_t> write_failure_;
  bool write_failure_has_reason_ = false;

  void add(Diagnostic&& diagnostic) {
    auto kind = static_cast<size_t>(diagnostic.severity);
    if (listed_[kind] < kMaxListedPerSeverity) {
      ++listed_[kind];
      out_.push_back(std::move(diagnostic));
    } else {
      ++unlisted_[kind];
    }
  }

  static std::string unlisted_note(Severity severity, size_t more) {
    const char* what = severity == Severity::Error ? (more == 1 ? "error" : "errors")
                       : severity == Severity::Warning ? (more == 1 ? "warning" : "warnings")
                                                       : (more == 1 ? "layout note" : "layout notes");
    return std::to_string(more) + " more " + what + " not listed; see the log.";
  }
  std::string scratch_;  // a message being joined from its lines

  // The cheap tests in front of each pattern are conditions every match meets.
  bool file_line(std::string_view line) {
    if (line.empty()) return false;
    char c = line[0];
    if (c == '(' || c == ':' || c == ' ' || (c >= 0x09 && c <= 0x0D)) return false;
    if (line.find(": ") == std::string_view::npos) return false;
    return p_.file_line.match(line, groups_.data());
  }
  bool warning(std::string_view line) {
    if (line.empty()) return false;
    char c = line[0];
    if (c != 'L' && c != 'P' && c != 'C' && c != 'p' && c != 'W') return false;
    return p_.warning.match(line, groups_.data());
  }
  bool box(std::string_view line) {
    if (line.size() < 10 || (line[0] != 'O' && line[0] != 'U')) return false;
    return p_.box.match(line, groups_.data());
  }
  bool context(std::string_view line) {
    if (!begins_with(line, "l.")) return false;
    return p_.context.match(line, groups_.data());
  }
  // The system's reason on a line where perror reports a failed write; none for any other line.
  std::optional<std::string_view> perror_reason(std::string_view line) {
    if (line.empty() || (line[0] != 'f' && line[0] != 'w' && line[0] != 'c')) return std::nullopt;
    if (!p_.perror_write.match(line, groups_.data())) return std::nullopt;
    const std::string_view text = trim(*groups_.group(line, 1));
    if (!os_code_of_text(text)) return std::nullopt;
    return text;
  }
  bool perror_write(std::string_view line) {
    auto reason = perror_reason(line);
    if (reason) note_write_failure(reason);
    return reason.has_value();
  }

  // However many lines an engine writes about an output it could not write (the PDF, the .aux),
  // the person reads one problem that says so, in words, with the first reason the system gave.
  // A write that fails with no reason given is most often a full disk.
  void note_write_failure(std::optional<std::string_view> os_text) {
    has_error_ = true;
    if (os_text) os_text = trim(*os_text);
    std::optional<std::string> reason;
    if (os_text && !os_text->empty()) {
      const auto code = os_code_of_text(*os_text);
      reason = code ? plain_os_reason(*code) : std::string(*os_text);
    }
    std::string message = reason ? "Failed to write the build's output: " + *reason
                                 : std::string("Failed to write the build's output; the disk may be full");
    if (write_failure_) {
      if (reason && !write_failure_has_reason_) {
        out_[*write_failure_].message = std::move(message);
        write_failure_has_reason_ = true;
      }
      return;
    }
    const size_t before = out_.size();
    add(Diagnostic{Severity::Error, std::nullopt, std::nullopt, std::move(message), std::nullopt});
    if (out_.size() > before) {
      write_failure_ = before;
      write_failure_has_reason_ = reason.has_value();
    }
  }

  // The module that raised a package's, a class's or LaTeX's own error, as its first line names
  // it: "Package fontspec Error: ..." (also "Fatal Package", "Class", "LaTeX Error"); empty for
  // any other error. Each further line of such a message begins with the module's name in
  // parentheses, padded with blanks to the width of the first line's head: "(fontspec)    LuaTeX."
  static std::string_view module_of(std::string_view message) {
    for (std::string_view grade : {std::string_view("Fatal "), std::string_view("Critical ")})
      if (begins_with(message, grade)) message.remove_prefix(grade.size());
    for (std::string_view type : {std::string_view("Package "), std::string_view("Class ")})
      if (begins_with(message, type)) message.remove_prefix(type.size());
    const size_t end = message.find(' ');
    if (end == 0 || end == std::string_view::npos || !begins_with(message.substr(end), " Error: ")) return {};
    const std::string_view name = message.substr(0, end);
    if (name.find_first_of("()") != std::string_view::npos) return {};
    return name;
  }

  // A further line of a module's message without the "(module)" that begins it; other lines whole.
  static std::string_view after_module_prefix(std::string_view line, std::string_view module) {
    if (module.empty() || line.size() < module.size() + 2 || line[0] != '(' || line[module.size() + 1] != ')' ||
        line.substr(1, module.size()) != module)
      return line;
    return line.substr(module.size() + 2);
  }

  // A missing file stops a non-stop run at TeX's prompt for another name: the emergency stop
  // that follows is the same error, and the l.<n> line under it tells where the run was. So
  // the search for an error's context goes on past it.
  static bool is_emergency_stop(std::string_view message) { return trim(message) == "Emergency stop."; }

  std::optional<std::string> current_file() const {
    if (open_files_.empty() || open_files_.back().file.empty()) return std::nullopt;
    return std::string(open_files_.back().file);
  }

  // The error whose first line is `first`; answers the line the main loop goes on with.
  size_t error(size_t first, std::optional<std::string> file, std::optional<std::uint32_t> line,
               std::string_view start) {
    const size_t n = lines_.size();
    std::string& message = scratch_;
    message.assign(start);
    const std::string_view module = module_of(start);
    size_t next = first + 1;
    while (next < n) {
      std::string_view l = lines_[next];
      // Standard error follows the output at once when the output ends without a line end.
      if (is_blank(l) || begins_with(l, "l.") || begins_with(l, "<") || begins_with(l, "See the ") ||
          begins_with(l, "Type  H") || begins_with(l, " ") || perror_reason(l))
        break;
      ++next;
      const std::string_view text = trim(after_module_prefix(l, module));
      // A prefix alone is the blank line between two paragraphs of the message.
      if (text.empty()) continue;
      message += ' ';
      message += text;
    }
    std::optional<std::string> found_context;
    size_t resume = next;
    if (next < n) {
      const size_t last = next - 1;
      for (size_t k = last + 1; k < n && k <= last + 12; ++k) {
        std::string_view l = lines_[k];
        if (context(l)) {
          if (!line) line = line_number(groups_.group(l, 1));
          std::string text(trim_end(*groups_.group(l, 2)));
          if (k + 1 < n && !is_blank(lines_[k + 1])) {
            text += ' ';
            text += trim(lines_[k + 1]);
          }
          // TeX shows the end of the source line as ^^M; it is no text of the source.
          std::string_view trimmed = trim(text);
          while (trimmed.ends_with("^^M")) trimmed = trim(trimmed.substr(0, trimmed.size() - 3));
          if (!trimmed.empty()) found_context = std::string(trimmed);
          resume = std::min(k + 2, n);
          break;
        }
        if (file_line(l)) {
          if (!is_emergency_stop(*groups_.group(l, 3))) break;
          if (!file) file = std::string(*groups_.group(l, 1));
        } else if (auto bang = bang_message(l); bang && !is_emergency_stop(*bang)) {
          break;
        }
      }
    }

    std::string_view cleaned = trim(message);
    while (begins_with(cleaned, "LaTeX Error: ")) cleaned.remove_prefix(13);
    // Where TeX was when a write failed says nothing of the failure.
    if (cleaned.find("() failed") != std::string_view::npos && p_.write_failed.match(cleaned, groups_.data())) {
      note_write_failure(groups_.group(cleaned, 1));
      return resume;
    }
    const bool fatal = cleaned == "Emergency stop." || begins_with(cleaned, "==> Fatal error");
    if (!(fatal && has_error_)) {
      add(Diagnostic{Severity::Error, std::move(file), line, std::string(cleaned), std::move(found_context)});
      has_error_ = true;
    }
    return resume;
  }

  size_t warning_at(size_t first) {
    const std::string_view head = lines_[first];
    std::string& message = scratch_;
    message.assign(trim(*groups_.group(head, 1)));
    size_t next = first + 1;
    while (next < lines_.size()) {
      std::string_view l = lines_[next];
      if (is_blank(l) || warning(l)) break;
      if (!l.empty() && l[0] == '(') {
        size_t close = l.find(')');
        if (close == std::string_view::npos || l.substr(0, close).find(' ') != std::string_view::npos) break;
        message += ' ';
        message += trim(l.substr(close + 1));
      } else {
        message += ' ';
        message += trim(l);
      }
      ++next;
    }
    std::optional<std::uint32_t> line;
    if (message.find("on input line ") != std::string::npos && p_.input_line.match(message, groups_.data()))
      line = line_number(groups_.group(message, 1));
    Severity severity = begins_with(head, "LaTeX Font Warning") ? Severity::Info : Severity::Warning;
    add(Diagnostic{severity, current_file(), line, message, std::nullopt});
    return next;
  }

  size_t box_at(size_t first) {
    const std::string_view head = lines_[first];
    std::optional<std::uint32_t> line;
    for (int g = 1; g <= 3; ++g) {
      if (auto digits = groups_.group(head, g)) {
        line = line_number(digits);
        break;
      }
    }
    add(Diagnostic{Severity::Info, current_file(), line, std::string(trim(head)), std::nullopt});
    size_t next = first + 1;
    while (next < lines_.size()) {
      std::string_view l = lines_[next];
      if (is_blank(l) || file_line(l) || bang_message(l) || warning(l) || box(l)) break;
      ++next;
    }
    return next;
  }

  // Whether a name that starts like `name` may hold spaces in its folder part: drive-letter
  // paths ("C:/My Files/a.tex") and, as the engines here print them, absolute and ./ or ../
  // relative paths ("./sub dir/ch one.tex"). Looks at the first three bytes only.
  static bool spaces_allowed(std::string_view name) {
    if (name.size() >= 3 && name[1] == ':') return true;
    return name[0] == '/' || begins_with(name, "./") || begins_with(name, "../") || begins_with(name, ".\\") ||
           begins_with(name, "..\\");
  }

  // A name whose last component ends in a one-to-four character extension of ASCII letters or
  // digits, that extension not starting the component.
  static bool is_file_path(std::string_view name) {
    size_t sep = name.find_last_of("/\\");
    std::string_view last = sep == std::string_view::npos ? name : name.substr(sep + 1);
    size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view ext = last.substr(dot + 1);
    if (ext.empty() || ext.size() > 4) return false;
    for (char c : ext)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
  }

  // Longer names are no file an engine could have opened (PATH_MAX); refusing them keeps the
  // result proportional to the log, since every later problem carries its file's name.
  static constexpr size_t kLongestFileName = 4096;

  void push_name(std::string_view name) {
    name = trim_end(name);
    if (!name.empty() && name.size() <= kLongestFileName && is_file_path(name))
      open_files_.push_back({name, 1});
    else if (open_files_.empty())
      open_files_.push_back({std::string_view(), 1});
    else
      ++open_files_.back().depth;
  }

  void pop_name() {
    if (!open_files_.empty() && --open_files_.back().depth == 0) open_files_.pop_back();
  }

  void scan_parentheses(std::string_view line) {
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
      const void* hit = std::memchr(line.data() + i, '(', n - i);
      size_t open = hit ? static_cast<size_t>(static_cast<const char*>(hit) - line.data()) : n;
      for (size_t k = i; k < open; ++k)
        if (line[k] == ')') pop_name();
      if (open == n) return;
      size_t start = open + 1;
      // LuaTeX writes a name holding spaces in double quotes: ("./sub dir/ch one.tex".
      if (start < n && line[start] == '"') {
        size_t quote = line.find('"', start + 1);
        if (quote != std::string_view::npos) {
          push_name(line.substr(start + 1, quote - start - 1));
          i = quote + 1;
          continue;
        }
      }
      // A space ends the name unless the name read so far has a folder part and its last
      // component has no extension yet: "(./sub dir/ch one.tex more" reads "./sub dir/ch one.tex".
      // What that needs is kept as the name grows, so a long name is read in one pass.
      size_t end = start;
      bool has_folder = false, dot_in_last = false;
      while (end < n) {
        char c = line[end];
        if (c == '(' || c == ')' || c == '\n') break;
        if (c == '/' || c == '\\') {
          has_folder = true;
          dot_in_last = false;
        } else if (c == '.') {
          dot_in_last = true;
        } else if (c == ' ' && !(has_folder && !dot_in_last && spaces_allowed(line.substr(start, end - start)))) {
          break;
        }
        ++end;
      }
      push_name(line.substr(start, end - start));
      i = end;
    }
  }
};

}  // namespace

const char* severity_name(Severity severity) {
  switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Info: return "info";
  }
  return "error";
}

const char* outside_place_name(OutsidePlace place) {
  return place == OutsidePlace::TexInstallation ? "texInstallation" : "elsewhere";
}

void init_log_patterns() { patterns(); }

std::vector<Diagnostic> parse_tex_log(std::string_view log) {
  const LogPatterns& p = patterns();
  // The patterns read UTF-8; a log with broken sequences is read with U+FFFD in their place.
  std::string repaired;
  if (!is_valid_utf8(log)) {
    repaired = sanitize_utf8(log);
    log = repaired;
  }
  std::vector<std::string_view> lines = split_lines(log);
  return Parser(lines, p).run();
}

}  // namespace vellora
