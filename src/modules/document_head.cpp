#include "modules/document_head.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vellora {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// A byte of a letter outside ASCII (Arabic, accented Latin): text as much as a Latin letter.
bool is_text_byte(char c) { return is_letter(c) || static_cast<unsigned char>(c) >= 0x80; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Definitions whose body is skipped whole: what they define is not the file's own text.
bool is_definition(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kNames = {"def",    "gdef",       "edef",         "xdef",          "let",
                                                             "newif", "newcommand", "renewcommand", "providecommand"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// No environment name is longer; a longer "name" is no environment, and searching for its end
// would cost its length at every step.
constexpr std::size_t kLongestEnvironmentName = 64;

// Environments whose body TeX does not read as the document's own commands: a \documentclass or
// \begin{document} shown in a manual's example is text there.
bool is_verbatim_like(std::string_view environment) {
  if (environment.size() > kLongestEnvironmentName) return false;
  if (!environment.empty() && environment.back() == '*') environment.remove_suffix(1);
  const std::string name = lowered(environment);
  static constexpr std::array<std::string_view, 7> kParts = {"verbatim", "listing", "code",   "example",
                                                             "filecontents", "comment", "minted"};
  return std::any_of(kParts.begin(), kParts.end(),
                     [&](std::string_view part) { return name.find(part) != std::string::npos; });
}

// Commands that read a file as part of this one: with one file argument, or with a folder and a
// file (\import{dir/}{file}).
bool brings_in_one(std::string_view name) {
  return name == "input" || name == "include" || name == "subfile" || name == "subfileinclude" ||
         name == "InputIfFileExists";
}
bool brings_in_two(std::string_view name) {
  return name == "import" || name == "subimport" || name == "inputfrom" || name == "includefrom" ||
         name == "subinputfrom" || name == "subincludefrom";
}

// Commands whose argument may hold a blank line (defined \long): one left open runs on over it.
bool takes_long_argument(std::string_view name) { return name == "InputIfFileExists" || name == "lstinputlisting"; }

// Commands that show a file rather than read it: \includegraphics, \includestandalone,
// \includepdf, \lstinputlisting, \VerbatimInput, \inputminted and the picture and listing
// commands of other packages, named the same way.
bool shows_a_file(std::string_view name) {
  const std::string low = lowered(name);
  return low.find("include") != std::string::npos || low.find("input") != std::string::npos;
}

// Inline verbatim: \verb+...+, \Verb|...|, \lstinline{...}.
bool is_inline_verbatim(std::string_view name) {
  return name == "verb" || name == "Verb" || name == "lstinline" || name == "mintinline";
}

// An argument's text as TeX reads it: each comment dropped with the end of its line and the
// spaces and tabs that open the next one ("{%\n  chapter1}" is "chapter1"); "\%" is kept.
std::string without_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '%') {
      k = text.find('\n', k);
      if (k == std::string_view::npos) break;
      while (k + 1 < text.size() && (text[k + 1] == ' ' || text[k + 1] == '\t')) ++k;
      continue;
    }
    out += text[k];
    if (text[k] == '\\' && k + 1 < text.size()) out += text[++k];
  }
  return out;
}

// Calls `each` with each item of a comma-separated list ("a.pdf,1-3, b.pdf"), as written.
template <typename Each>
void each_item(std::string_view list, Each each) {
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    each(list.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string unquoted(std::string_view written) {
  written = trimmed(written);
  if (written.size() >= 2 && written.front() == '"' && written.back() == '"') written = written.substr(1, written.size() - 2);
  return std::string(written);
}

// The file that a "% !TeX root = ../thesis.tex" comment names (the text after its "%"), in any
// letter case, spaces free around the words; none when the comment is no root line.
std::optional<std::string> root_named_by(std::string_view line) {
  line = trimmed(line);
  if (line.empty() || line.front() != '!') return std::nullopt;
  line = trimmed(line.substr(1));
  if (lowered(line.substr(0, 3)) != "tex" || line.size() < 4 || !is_space(line[3])) return std::nullopt;
  line = trimmed(line.substr(3));
  if (lowered(line.substr(0, 4)) != "root") return std::nullopt;
  line = trimmed(line.substr(4));
  if (line.empty() || line.front() != '=') return std::nullopt;
  line = trimmed(line.substr(1));
  if (line.empty()) return std::nullopt;
  return std::string(line);
}

// The first root line of a head, wherever it stands: editors read it as plain text, so one in
// \iffalse, a definition's body, a verbatim block or an argument left open counts. Each comment
// is read from its "%" (one that an odd run of backslashes makes a percent sign, "\%", is none)
// to its line's end, once; a line that runs on past a cut head is not read.
std::optional<std::string> first_root_line(std::string_view text, HeadEnd head_end) {
  for (std::size_t k = text.find('%'); k != std::string_view::npos; k = text.find('%', k + 1)) {
    std::size_t backslashes = 0;
    while (backslashes < k && text[k - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 1) continue;
    std::size_t end = text.find('\n', k);
    if (end == std::string_view::npos) {
      if (head_end == HeadEnd::Cut) return std::nullopt;
      end = text.size();
    }
    if (auto root = root_named_by(text.substr(k + 1, end - k - 1))) return root;
    k = end;
  }
  return std::nullopt;
}

// Reads a head once from start to end: every scan moves the position on for good or looks ahead
// only over the spaces before an argument, and an argument, an option or a conditional that
// never closes takes the rest of the head (as TeX reads a runaway argument), so no byte is
// looked at more than a few times whatever the head holds. An argument left open ends, as in TeX,
// at a blank line (where a paragraph ends) unless its command takes a long argument.
class Scanner {
 public:
  Scanner(std::string_view text, HeadEnd end) : text_(text), end_(end) {}

  DocumentHead run() {
    while (i_ < text_.size() && !ended_) step();
    head_.root_named = first_root_line(text_, end_);
    return std::move(head_);
  }

 private:
  void step() {
    const char c = text_[i_];
    if (c == '%') return comment();
    if (c == '\\') return control_sequence();
    // A byte order mark is no text; its first byte is tested alone, as this runs for every byte.
    if (c == '\xEF' && text_.substr(i_, 3) == "\xEF\xBB\xBF") {
      i_ += 3;
      return;
    }
    ++i_;
    if (c == '\n') arguments_ = false;
    else if (c == '{' || c == '[') ++depth_;
    else if (c == '}' || c == ']') depth_ = depth_ > 0 ? depth_ - 1 : 0;
    else if (opening_ && depth_ == 0 && !arguments_ && is_text_byte(c)) head_.text_first = true;
  }

  void control_sequence() {
    const std::size_t start = ++i_;
    arguments_ = true;  // what follows on the line may be its arguments (\pdfcompresslevel=9)
    if (i_ >= text_.size()) return;
    if (!is_letter(text_[i_])) {  // a control symbol: \% \\ \{
      ++i_;
      return;
    }
    while (i_ < text_.size() && is_letter(text_[i_])) ++i_;
    if (cut_at_end()) return;  // the name may go on past the cut
    command(text_.substr(start, i_ - start));
  }

  void comment() {
    const std::size_t end = text_.find('\n', i_);
    i_ = end == std::string_view::npos ? text_.size() : end;
  }

  // Whether a brace follows, after spaces.
  bool brace_follows() const {
    std::size_t j = i_;
    while (j < text_.size() && is_space(text_[j])) ++j;
    return j < text_.size() && text_[j] == '{';
  }

  void skip_spaces() {
    while (i_ < text_.size() && is_space(text_[i_])) ++i_;
  }

  void skip_to_line_end() {
    while (i_ < text_.size() && text_[i_] != '\n') ++i_;
  }

  // Whether the line after the line end at `newline` is blank: TeX ends a paragraph there.
  bool blank_line_after(std::size_t newline) const {
    std::size_t j = newline + 1;
    while (j < text_.size() && (text_[j] == ' ' || text_[j] == '\t' || text_[j] == '\r')) ++j;
    return j < text_.size() && text_[j] == '\n';
  }

  // Whether an argument being read ends here, at a line end before a blank line, unless it is
  // long; if so, the head is read on from that line end.
  bool paragraph_ends_argument(bool long_argument) const {
    return !long_argument && i_ < text_.size() && text_[i_] == '\n' && blank_line_after(i_);
  }

  // A braced argument after spaces (nested braces kept, comments dropped), or none when no brace
  // follows or it ends at a blank line. One that never closes takes the rest of the head.
  std::optional<std::string> braced(bool long_argument = false) {
    std::size_t j = i_;
    while (j < text_.size() && is_space(text_[j])) ++j;
    if (j >= text_.size() || text_[j] != '{') return std::nullopt;
    std::size_t depth = 0;
    for (i_ = j; i_ < text_.size(); ++i_) {
      const char c = text_[i_];
      if (c == '\\') {
        ++i_;
      } else if (c == '%' || c == '\n') {
        if (c == '%') skip_to_line_end();
        if (paragraph_ends_argument(long_argument)) return std::nullopt;
      } else if (c == '{') {
        ++depth;
      } else if (c == '}' && --depth == 0) {
        ++i_;
        return without_comments(text_.substr(j + 1, i_ - j - 2));
      }
    }
    i_ = text_.size();
    return std::nullopt;
  }

  // Optional arguments ([width=\linewidth], [pagecommand={\label{x}}]) after spaces; one that
  // ends at a blank line ends them (false then), one that never closes takes the rest of the head.
  // `last`, when given, receives the text of the last one, comments dropped.
  bool skip_options(bool long_argument = false, std::string* last = nullptr) {
    for (skip_spaces(); i_ < text_.size() && text_[i_] == '['; skip_spaces()) {
      const std::size_t start = i_ + 1;
      std::size_t depth = 0;
      for (++i_; i_ < text_.size() && !(text_[i_] == ']' && depth == 0); ++i_) {
        const char c = text_[i_];
        if (c == '\\') ++i_;
        else if (c == '{') ++depth;
        else if (c == '}' && depth > 0) --depth;
        else if (paragraph_ends_argument(long_argument)) return false;
      }
      if (i_ >= text_.size()) return true;  // never closed: the rest of the head is taken
      if (last) *last = without_comments(text_.substr(start, i_ - start));
      ++i_;
    }
    return true;
  }

  // The options and class of the class line: a subfile's last option names its main document.
  void class_line() {
    std::string options;
    if (!skip_options(false, &options)) return;
    const auto class_name = braced();
    if (!class_name || trimmed(*class_name) != "subfiles") return;
    std::string_view last_option;
    each_item(options, [&](std::string_view option) {
      if (!trimmed(option).empty()) last_option = trimmed(option);
    });
    if (!last_option.empty()) head_.main_named = std::string(last_option);
  }

  void command(std::string_view name) {
    if (name == "documentclass" || name == "documentstyle") {
      // A class line after \begin{document} is no class of this document.
      if (!head_.class_at && !head_.document_at) {
        head_.class_at = head_.inputs.size();
        class_line();
      }
      opening_ = false;
      return;
    }
    if (name == "begin") return begin();
    if (name == "end") {
      if (auto environment = braced(); environment && *environment == "document") ended_ = true;
      return;
    }
    if (name == "iffalse") return skip_false_conditional();
    if (is_definition(name)) return skip_definition(name);
    if (is_inline_verbatim(name)) return inline_verbatim();
    if (brings_in_one(name) || brings_in_two(name)) return bring_in(name);
    if (shows_a_file(name)) return show(name);
  }

  // One control sequence (\name, \@name or \@), after spaces; false when none follows.
  bool skip_control_sequence() {
    skip_spaces();
    if (i_ + 1 >= text_.size() || text_[i_] != '\\') return false;
    ++i_;
    if (!is_letter(text_[i_]) && text_[i_] != '@') {
      ++i_;
      return true;
    }
    while (i_ < text_.size() && (is_letter(text_[i_]) || text_[i_] == '@')) ++i_;
    return true;
  }

  // The name and body of a definition, as a whole; stops where it does not have the expected
  // shape, and what follows is read as usual.
  void skip_definition(std::string_view name) {
    if (name == "newif") {
      skip_control_sequence();
      return;
    }
    if (name == "let") {
      if (!skip_control_sequence()) return;
      skip_spaces();
      if (i_ < text_.size() && text_[i_] == '=') ++i_;
      skip_spaces();
      if (i_ < text_.size() && text_[i_] == '\\') skip_control_sequence();
      else if (i_ < text_.size()) ++i_;
      return;
    }
    // A definition's body may hold blank lines.
    if (name.ends_with("command")) {
      if (i_ < text_.size() && text_[i_] == '*') ++i_;
      if (!braced(true) && !skip_control_sequence()) return;
      skip_options(true);
      braced(true);
      return;
    }
    // \def\name#1#2{body}: the parameter text runs up to the body's brace.
    if (!skip_control_sequence()) return;
    while (i_ < text_.size() && text_[i_] != '{' && text_[i_] != '\\' && text_[i_] != '%') ++i_;
    braced(true);
  }

  // \iffalse ... \fi: text TeX skips, conditionals inside it counted so that their \fi does not
  // end it. One that never ends takes the rest of the head.
  void skip_false_conditional() {
    std::size_t open = 1;
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == '%') {
        skip_to_line_end();
        continue;
      }
      ++i_;
      if (c != '\\' || i_ >= text_.size()) continue;
      const std::size_t start = i_;
      while (i_ < text_.size() && is_letter(text_[i_])) ++i_;
      if (i_ == start) {
        ++i_;  // a control symbol
        continue;
      }
      const std::string_view name = text_.substr(start, i_ - start);
      if (name.starts_with("if")) ++open;
      else if (name == "fi" && --open == 0) return;
    }
  }

  void inline_verbatim() {
    if (i_ < text_.size() && text_[i_] == '*') ++i_;
    if (i_ >= text_.size()) return;
    const char open = text_[i_];
    const char close = open == '{' ? '}' : open;
    std::size_t end = i_ + 1;
    while (end < text_.size() && text_[end] != close && text_[end] != '\n') ++end;
    i_ = std::min(end + 1, text_.size());
  }

  void begin() {
    auto environment = braced();
    if (!environment) return;
    if (*environment == "document") {
      if (!head_.document_at) head_.document_at = head_.inputs.size();
      opening_ = false;
      return;
    }
    if (!is_verbatim_like(*environment)) return;
    const std::string end = "\\end{" + std::string(*environment) + "}";
    const std::size_t found = text_.find(end, i_);
    i_ = found == std::string_view::npos ? text_.size() : found + end.size();
  }

  void bring_in(std::string_view name) {
    opening_ = false;
    std::string written;
    if (brings_in_two(name)) {
      auto folder = braced();
      auto file = folder ? braced() : std::nullopt;
      if (!file) return;
      written = std::string(trimmed(*folder)) + std::string(trimmed(*file));
    } else if (brace_follows()) {
      auto file = braced(takes_long_argument(name));
      if (!file) return;
      written = std::move(*file);
    } else if (name == "input") {  // TeX's own form: \input chapter1
      skip_spaces();
      const std::size_t start = i_;
      while (i_ < text_.size() && !is_space(text_[i_]) && text_[i_] != '%' && text_[i_] != '\\' &&
             text_[i_] != '{' && text_[i_] != '}')
        ++i_;
      if (cut_at_end()) return;  // \input chapter1 cut to \input chap
      written = std::string(text_.substr(start, i_ - start));
    }
    add_once(head_.inputs, inputs_seen_, unquoted(written));
  }

  // \includegraphics*[options]{file}, \inputminted[options]{language}{file}: each braced
  // argument (a second only right after the first) and each item of a list in it.
  void show(std::string_view name) {
    const bool long_argument = takes_long_argument(name);
    const bool from_source = name == "includestandalone";
    if (i_ < text_.size() && text_[i_] == '*') ++i_;
    if (!skip_options(long_argument)) return;
    for (int argument = 0; argument < 2; ++argument) {
      if (argument == 1 && (i_ >= text_.size() || text_[i_] != '{')) return;
      const auto argument_text = braced(long_argument);
      if (!argument_text) return;
      each_item(*argument_text, [&](std::string_view written) {
        const std::string item = unquoted(written);
        add_once(head_.shown, shown_seen_, item);
        if (from_source) add_once(head_.shown_from_source, from_source_seen_, item);
      });
    }
  }

  static void add_once(std::vector<std::string>& names, std::unordered_set<std::string>& seen, std::string name) {
    if (name.empty() || !seen.insert(name).second) return;
    names.push_back(std::move(name));
  }

  // Whether what runs on to the end of the text was cut there, and may go on in the file.
  bool cut_at_end() const { return i_ >= text_.size() && end_ == HeadEnd::Cut; }

  std::string_view text_;
  HeadEnd end_;
  std::size_t i_ = 0;
  bool opening_ = true;     // no class line, input or \begin{document} yet
  bool arguments_ = false;  // a command stands earlier on this line
  std::size_t depth_ = 0;   // braces and brackets open around the text (a command's arguments)
  bool ended_ = false;      // \end{document}: TeX reads no further
  std::unordered_set<std::string> inputs_seen_, shown_seen_, from_source_seen_;
  DocumentHead head_;
};

// Whether a file, with what it reads followed, opens a document: its first class line or
// \begin{document} (whichever comes first in TeX's reading) is the class line, and a
// \begin{document} follows.
struct Opening {
  enum class First { Nothing, Class, Document } first = First::Nothing;
  bool whole = false;          // the class line first, then \begin{document}
  bool has_document = false;  // a \begin{document} anywhere

  // This reading followed by `next`.
  void then(const Opening& next) {
    if (first == First::Nothing) {
      first = next.first;
      whole = next.whole;
    } else if (first == First::Class && !whole) {
      whole = next.has_document;
    }
    has_document = has_document || next.has_document;
  }
  bool settled() const { return whole || first == First::Document; }
};

// The folder's files as TeX reads them: each head read once (the top level given, the others
// asked for and kept in mind), names looked up as TeX looks them up, and what each file opens
// followed through its inputs, once per depth.
class FolderSources {
 public:
  FolderSources(const std::vector<MainFileCandidate>& sorted, const FolderReading& reading)
      : sorted_(sorted), reading_(reading) {
    for (std::size_t i = 0; i < sorted.size(); ++i) by_name_.emplace(sorted[i].name, i);
  }

  // The top-level TeX file that `written` (an argument of \input, \include or a root line) names:
  // "ch1", "ch1.tex", "./ch1" and "Ch1" (with no ch1.tex nor Ch1 beside it) all name ch1.tex.
  std::optional<std::size_t> index_of(std::string_view written) const {
    std::string_view name = written;
    while (name.starts_with("./")) name.remove_prefix(2);
    if (name.find('/') != std::string_view::npos) return std::nullopt;  // below the top level
    const auto path = reading_.find ? reading_.find(written) : std::nullopt;
    return path ? candidate_named(*path) : std::nullopt;
  }

  // Where `head`'s inputs and shown files lead among the top-level TeX files, each name looked up
  // once whoever asks: a head may bring in thousands of files that are not there.
  struct Target {
    std::size_t at;     // the place of the name in the head's list
    std::size_t index;  // the file it names
  };
  struct Targets {
    std::vector<Target> inputs, shown, shown_from_source;
  };
  const Targets& targets(const DocumentHead& head) {
    auto [known, added] = targets_.try_emplace(&head);
    if (!added) return known->second;
    auto each = [&](const std::vector<std::string>& names, std::vector<Target>& out, auto find) {
      for (std::size_t at = 0; at < names.size(); ++at)
        if (auto index = find(names[at])) out.push_back({at, *index});
    };
    auto input = [&](std::string_view written) { return index_of(written); };
    auto shown = [&](std::string_view written) { return shown_file_index(written); };
    each(head.inputs, known->second.inputs, input);
    each(head.shown, known->second.shown, shown);
    each(head.shown_from_source, known->second.shown_from_source, shown);
    return known->second;
  }

  // The head of the file that `written` names, from the top level or below it.
  const DocumentHead* head_named(const std::string& written) {
    const auto path = reading_.find ? reading_.find(written) : std::nullopt;
    if (!path) return nullptr;
    if (auto index = candidate_named(*path)) return sorted_[*index].head ? &*sorted_[*index].head : nullptr;
    const DocumentHead* elsewhere = reading_.head_elsewhere ? reading_.head_elsewhere(*path) : nullptr;
    if (elsewhere && below_seen_.insert(elsewhere).second) below_.push_back(elsewhere);
    return elsewhere;
  }

  // The heads read below the top level so far, each once.
  const std::vector<const DocumentHead*>& heads_below() const { return below_; }

  // What `head` opens, its first kInputsFollowed inputs followed `depth` files deep.
  Opening opening(const DocumentHead& head, int depth) {
    const auto key = std::make_pair(&head, depth);
    if (auto known = openings_.find(key); known != openings_.end()) return known->second;
    Opening result;
    // The head's own lines that stand before input `slot` (all that are left, for the last).
    auto own_lines_before = [&](std::size_t slot, bool last) {
      auto here = [&](const std::optional<std::size_t>& at) { return at && (last ? *at >= slot : *at == slot); };
      if (here(head.class_at)) result.then({Opening::First::Class, false, false});
      if (here(head.document_at)) result.then({Opening::First::Document, false, true});
    };
    const std::size_t followed = depth == 0 ? 0 : std::min(head.inputs.size(), kInputsFollowed);
    for (std::size_t slot = 0; slot < followed && !result.settled(); ++slot) {
      own_lines_before(slot, false);
      const DocumentHead* input = result.settled() ? nullptr : head_named(head.inputs[slot]);
      if (input) result.then(opening(*input, depth - 1));
    }
    if (!result.settled()) own_lines_before(followed, true);
    openings_.emplace(key, result);
    return result;
  }

  bool whole(const DocumentHead& head, int depth) { return opening(head, depth).whole; }

 private:
  // The top-level picture or listing that `written` names: "fig", "fig.tex" or the PDF built
  // from it, "fig.pdf".
  std::optional<std::size_t> shown_file_index(std::string_view written) const {
    if (auto index = index_of(written)) return index;
    const std::size_t dot = written.rfind('.');
    if (dot == std::string_view::npos || written.find('/', dot) != std::string_view::npos) return std::nullopt;
    return index_of(written.substr(0, dot));
  }

  std::optional<std::size_t> candidate_named(const std::string& path) const {
    if (auto found = by_name_.find(path); found != by_name_.end()) return found->second;
    return std::nullopt;
  }

  const std::vector<MainFileCandidate>& sorted_;
  const FolderReading& reading_;
  std::unordered_map<std::string_view, std::size_t> by_name_;  // views of sorted_'s names
  std::vector<const DocumentHead*> below_;
  std::unordered_set<const DocumentHead*> below_seen_;
  std::map<std::pair<const DocumentHead*, int>, Opening> openings_;
  std::unordered_map<const DocumentHead*, Targets> targets_;
};

}  // namespace

bool is_whole_document(std::string_view head) {
  const std::size_t n = head.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = head[i];
    if (c == '%') {
      const std::size_t end = head.find('\n', i);
      if (end == std::string_view::npos) return false;
      i = end + 1;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    const std::size_t start = ++i;
    // A control symbol (\% \\ \{ ...) is one character: \% starts no comment, \\% does.
    if (i < n && !is_letter(head[i])) {
      ++i;
      continue;
    }
    while (i < n && is_letter(head[i])) ++i;
    const std::string_view name = head.substr(start, i - start);
    if (name == "documentclass") return true;
    if (name == "begin") {
      std::size_t j = i;
      while (j < n && is_space(head[j])) ++j;
      if (head.substr(j, 10) == "{document}") return false;
    }
  }
  return false;
}

DocumentHead read_document_head(std::string_view head, HeadEnd end) { return Scanner(head, end).run(); }

std::optional<std::string> choose_main_file(const std::vector<MainFileCandidate>& sorted,
                                            const FolderReading& reading) {
  FolderSources folder(sorted, reading);
  const std::size_t count = sorted.size();

  // What each file opens, the files it reads followed: this reads, once, the files below the top
  // level that they bring in.
  std::vector<bool> whole(count, false);
  for (std::size_t i = 0; i < count; ++i) whole[i] = sorted[i].head && folder.whole(*sorted[i].head, kInputDepth);
  auto reads_whole = [&](const std::string& written) {
    const DocumentHead* input = folder.head_named(written);
    return input && folder.whole(*input, kInputDepth - 1);
  };

  // A wrapper has neither line of its own and reads a whole document: a print version of it.
  std::vector<bool> wrapper(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& head = sorted[i].head;
    if (!head || head->class_at || head->document_at) continue;
    const std::size_t followed = std::min(head->inputs.size(), kInputsFollowed);
    wrapper[i] = std::any_of(head->inputs.begin(), head->inputs.begin() + static_cast<std::ptrdiff_t>(followed),
                             reads_whole);
  }
  // Nothing reads a wrapper: a file of inputs that the root reads (\input{chapters}, itself
  // bringing in chapters compiled on their own with \subfile), or shows from its source
  // (\includestandalone{extras}), is none.
  auto read_by_another = [&](const DocumentHead& head, std::optional<std::size_t> self) {
    const auto& targets = folder.targets(head);
    for (const auto& list : {&targets.inputs, &targets.shown_from_source})
      for (const auto& target : *list)
        if (target.index != self) wrapper[target.index] = false;
  };
  for (std::size_t i = 0; i < count; ++i)
    if (sorted[i].head) read_by_another(*sorted[i].head, i);
  for (const DocumentHead* head : folder.heads_below()) read_by_another(*head, std::nullopt);

  // Files that another reads or shows, at the top level or below it, or that name another file
  // as their root, are not roots; a document that a wrapper reads stays one.
  std::vector<bool> brought_in(count, false), named_root(count, false);
  auto bring_in_from = [&](const DocumentHead& head, std::optional<std::size_t> self) {
    const bool wraps = self && wrapper[*self];
    const auto& targets = folder.targets(head);
    for (const auto& target : targets.inputs)
      if (target.index != self && !(wraps && reads_whole(head.inputs[target.at]))) brought_in[target.index] = true;
    for (const auto& target : targets.shown)
      if (target.index != self) brought_in[target.index] = true;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const auto& head = sorted[i].head;
    if (!head) continue;
    bring_in_from(*head, i);
    if (head->root_named) {
      auto target = folder.index_of(*head->root_named);
      if (target) named_root[*target] = true;
      if (target != i) brought_in[i] = true;
    }
  }
  const auto& below = folder.heads_below();  // complete: nothing is read from here on
  for (const DocumentHead* head : below) bring_in_from(*head, std::nullopt);

  // A subfile is built through the main it names: that main, a whole document, is the root, and
  // the subfile none, whether or not the main reads it yet.
  std::vector<bool> subfile_main(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& head = sorted[i].head;
    if (!head || !head->main_named) continue;
    if (auto target = folder.index_of(*head->main_named); target && *target != i && whole[*target]) {
      subfile_main[*target] = true;
      brought_in[i] = true;
    }
  }

  auto best_of = [&](const std::vector<std::size_t>& roots) -> std::optional<std::string> {
    if (roots.empty()) return std::nullopt;
    auto reads = [&](std::size_t i) { return sorted[i].head ? sorted[i].head->inputs.size() : 0; };
    auto text_first = [&](std::size_t i) { return sorted[i].head && sorted[i].head->text_first; };
    // `roots` is in byte order, so the first of equals stays first.
    const std::size_t best = *std::min_element(roots.begin(), roots.end(), [&](std::size_t a, std::size_t b) {
      if (sorted[a].pdf_beside != sorted[b].pdf_beside) return sorted[a].pdf_beside;
      if (text_first(a) != text_first(b)) return !text_first(a);
      return reads(a) > reads(b);
    });
    return sorted[best].name;
  };

  std::vector<std::size_t> named, mains, roots;
  for (std::size_t i = 0; i < count; ++i) {
    if (named_root[i]) named.push_back(i);
    if (whole[i] && !brought_in[i] && !wrapper[i]) (subfile_main[i] ? mains : roots).push_back(i);
  }
  if (auto found = best_of(named)) return found;
  if (auto found = best_of(mains)) return found;
  if (auto found = best_of(roots)) return found;
  for (std::size_t i = 0; i < count; ++i)
    if (!sorted[i].root_only && !brought_in[i] && sorted[i].loose_whole_document) return sorted[i].name;
  for (std::size_t i = 0; i < count; ++i)
    if (!sorted[i].root_only && !brought_in[i]) return sorted[i].name;
  for (std::size_t i = 0; i < count; ++i)
    if (!sorted[i].root_only) return sorted[i].name;
  return std::nullopt;
}

}  // namespace vellora
