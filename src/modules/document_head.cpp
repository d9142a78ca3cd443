#include "modules/document_head.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace vellora {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Commands that may stand before the class line without making the file a fragment.
bool may_precede_class(std::string_view name) {
  static constexpr std::array<std::string_view, 15> kNames = {
      "RequirePackage", "PassOptionsToPackage", "PassOptionsToClass", "DocumentMetadata", "pdfoutput",
      "pdfminorversion", "NeedsTeXFormat", "listfiles", "batchmode", "nonstopmode", "scrollmode",
      "errorstopmode", "relax", "makeatletter", "makeatother"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// Definitions a root may make before its class (\def\draftmode{1}, a flag its class reads).
bool is_definition(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kNames = {"def",    "gdef",       "edef",         "xdef",          "let",
                                                             "newif", "newcommand", "renewcommand", "providecommand"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// Environments whose body TeX does not read as the document's own commands: a \documentclass or
// \begin{document} shown in a manual's example is text there.
bool is_verbatim_like(std::string_view environment) {
  // No environment has a longer name; searching for the end of a longer "name" would cost its
  // length at every place its first character stands.
  if (environment.size() > 64) return false;
  if (!environment.empty() && environment.back() == '*') environment.remove_suffix(1);
  const std::string name = lowered(environment);
  static constexpr std::array<std::string_view, 7> kParts = {"verbatim", "listing", "code",   "example",
                                                             "filecontents", "comment", "minted"};
  return std::any_of(kParts.begin(), kParts.end(),
                     [&](std::string_view part) { return name.find(part) != std::string::npos; });
}

// Commands with one file argument, and those with a folder and a file (\import{dir/}{file}).
bool brings_in_one(std::string_view name) {
  return name == "input" || name == "include" || name == "subfile" || name == "InputIfFileExists";
}
bool brings_in_two(std::string_view name) {
  return name == "import" || name == "subimport" || name == "inputfrom" || name == "includefrom" ||
         name == "subinputfrom" || name == "subincludefrom";
}

// Inline verbatim: \verb+...+, \Verb|...|, \lstinline{...}.
bool is_inline_verbatim(std::string_view name) {
  return name == "verb" || name == "Verb" || name == "lstinline" || name == "mintinline";
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  DocumentHead run() {
    while (i_ < text_.size() && !ended_) step();
    return std::move(head_);
  }

 private:
  void step() {
    const char c = text_[i_];
    if (c == '%') return comment();
    if (is_space(c)) {
      ++i_;
      return;
    }
    if (c != '\\') {
      // Text, braces or arguments: after one of the commands allowed before the class, their
      // arguments; otherwise the file has started its content.
      if (!in_allowed_arguments_) before_class_ = false;
      ++i_;
      return;
    }
    const size_t start = ++i_;
    if (i_ < text_.size() && !is_letter(text_[i_])) {  // control symbol: \% \\ \{
      ++i_;
      content();
      return;
    }
    while (i_ < text_.size() && is_letter(text_[i_])) ++i_;
    command(text_.substr(start, i_ - start));
  }

  void content() {
    before_class_ = false;
    in_allowed_arguments_ = false;
  }

  void comment() {
    size_t end = text_.find('\n', i_);
    if (end == std::string_view::npos) end = text_.size();
    if (!head_.root_named) root_line(text_.substr(i_ + 1, end - i_ - 1));
    i_ = end;
  }

  // "% !TeX root = ../thesis.tex", in any letter case, spaces free around the words.
  void root_line(std::string_view line) {
    line = trimmed(line);
    if (line.empty() || line.front() != '!') return;
    line = trimmed(line.substr(1));
    if (lowered(line.substr(0, 3)) != "tex" || line.size() < 4 || !is_space(line[3])) return;
    line = trimmed(line.substr(3));
    if (lowered(line.substr(0, 4)) != "root") return;
    line = trimmed(line.substr(4));
    if (line.empty() || line.front() != '=') return;
    line = trimmed(line.substr(1));
    if (!line.empty()) head_.root_named = std::string(line);
  }

  void skip_spaces() {
    while (i_ < text_.size() && is_space(text_[i_])) ++i_;
  }

  // A braced argument after spaces (nested braces kept), or none when no brace follows. One that
  // never closes takes the rest of the head, as TeX reads a runaway argument: looking for its
  // end again at each later command would make the reading quadratic.
  std::optional<std::string_view> braced() {
    size_t j = i_;
    while (j < text_.size() && is_space(text_[j])) ++j;
    if (j >= text_.size() || text_[j] != '{') return std::nullopt;
    size_t depth = 0;
    for (size_t k = j; k < text_.size(); ++k) {
      if (text_[k] == '\\') {
        ++k;
        continue;
      }
      if (text_[k] == '{') ++depth;
      if (text_[k] == '}' && --depth == 0) {
        i_ = k + 1;
        return text_.substr(j + 1, k - j - 1);
      }
    }
    i_ = text_.size();
    return std::nullopt;
  }

  void command(std::string_view name) {
    if (name == "documentclass" || name == "documentstyle") {
      if (before_class_ && !head_.begins_document) head_.class_first = true;
      return content();
    }
    if (may_precede_class(name)) {
      in_allowed_arguments_ = true;
      return;
    }
    if (is_definition(name)) {
      if (!skip_definition(name)) content();
      return;
    }
    if (is_inline_verbatim(name)) {
      content();
      return inline_verbatim();
    }
    if (name == "begin") return begin();
    if (name == "end") {
      content();
      if (auto environment = braced(); environment && *environment == "document") ended_ = true;
      return;
    }
    if (brings_in_one(name) || brings_in_two(name)) return bring_in(name);
    content();
  }

  // One control sequence (\name or \@), after spaces; false when none follows.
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

  // The name and body of a definition, as a whole: what it defines is not the file's content.
  // False when it does not have the expected shape.
  bool skip_definition(std::string_view name) {
    if (name == "newif") return skip_control_sequence();
    if (name == "let") {
      if (!skip_control_sequence()) return false;
      skip_spaces();
      if (i_ < text_.size() && text_[i_] == '=') ++i_;
      skip_spaces();
      if (i_ < text_.size() && text_[i_] == '\\') return skip_control_sequence();
      if (i_ >= text_.size()) return false;
      ++i_;
      return true;
    }
    if (name.ends_with("command")) {
      if (i_ < text_.size() && text_[i_] == '*') ++i_;
      if (!braced() && !skip_control_sequence()) return false;
      for (skip_spaces(); i_ < text_.size() && text_[i_] == '['; skip_spaces()) {
        const size_t close = text_.find(']', i_);
        i_ = close == std::string_view::npos ? text_.size() : close + 1;
      }
      return braced().has_value();
    }
    // \def\name#1#2{body}: the parameter text runs up to the body's brace.
    if (!skip_control_sequence()) return false;
    while (i_ < text_.size() && text_[i_] != '{' && text_[i_] != '\\' && text_[i_] != '%') ++i_;
    return braced().has_value();
  }

  void inline_verbatim() {
    if (i_ < text_.size() && text_[i_] == '*') ++i_;
    if (i_ >= text_.size()) return;
    const char open = text_[i_];
    const char close = open == '{' ? '}' : open;
    size_t end = i_ + 1;
    while (end < text_.size() && text_[end] != close && text_[end] != '\n') ++end;
    i_ = std::min(end + 1, text_.size());
  }

  void begin() {
    auto environment = braced();
    if (!environment) return content();
    if (*environment == "document") {
      head_.begins_document = true;
      return content();
    }
    if (!is_verbatim_like(*environment)) return content();
    // A file written out before the class (filecontents) does not start the content.
    if (lowered(*environment).find("filecontents") == std::string::npos) content();
    const std::string end = "\\end{" + std::string(*environment) + "}";
    const size_t found = text_.find(end, i_);
    i_ = found == std::string_view::npos ? text_.size() : found + end.size();
  }

  void bring_in(std::string_view name) {
    const bool first_command = before_class_ && !head_.begins_document;
    content();
    std::string written;
    if (brings_in_two(name)) {
      auto folder = braced();
      auto file = folder ? braced() : std::nullopt;
      if (!file) return;
      written = std::string(trimmed(*folder)) + std::string(trimmed(*file));
    } else if (auto file = braced()) {
      written = std::string(trimmed(*file));
    } else if (name == "input") {  // TeX's own form: \input chapter1
      skip_spaces();
      const size_t start = i_;
      while (i_ < text_.size() && !is_space(text_[i_]) && text_[i_] != '%' && text_[i_] != '\\' &&
             text_[i_] != '{' && text_[i_] != '}')
        ++i_;
      written = std::string(text_.substr(start, i_ - start));
    }
    if (written.size() >= 2 && written.front() == '"' && written.back() == '"')
      written = written.substr(1, written.size() - 2);
    if (written.empty()) return;
    if (first_command) head_.first_input = written;
    if (inputs_seen_.insert(written).second) head_.inputs.push_back(std::move(written));
  }

  std::string_view text_;
  size_t i_ = 0;
  bool before_class_ = true;          // nothing but comments and allowed commands so far
  bool in_allowed_arguments_ = false;  // the text seen is an allowed command's arguments
  bool ended_ = false;                 // \end{document}: TeX reads no further
  std::unordered_set<std::string> inputs_seen_;
  DocumentHead head_;
};

}  // namespace

bool is_whole_document(std::string_view head) {
  const size_t n = head.size();
  size_t i = 0;
  while (i < n) {
    const char c = head[i];
    if (c == '%') {
      const size_t end = head.find('\n', i);
      if (end == std::string_view::npos) return false;
      i = end + 1;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    const size_t start = ++i;
    // A control symbol (\% \\ \{ ...) is one character: \% starts no comment, \\% does.
    if (i < n && !is_letter(head[i])) {
      ++i;
      continue;
    }
    while (i < n && is_letter(head[i])) ++i;
    const std::string_view name = head.substr(start, i - start);
    if (name == "documentclass") return true;
    if (name == "begin") {
      size_t j = i;
      while (j < n && is_space(head[j])) ++j;
      if (head.substr(j, 10) == "{document}") return false;
    }
  }
  return false;
}

DocumentHead read_document_head(std::string_view head) { return Scanner(head).run(); }

std::optional<std::string> top_level_file_named(std::string_view written, const std::vector<std::string>& names) {
  while (written.substr(0, 2) == "./") written.remove_prefix(2);
  if (written.empty() || written.find('/') != std::string_view::npos) return std::nullopt;
  for (const std::string& name : {std::string(written), std::string(written) + ".tex"})
    if (std::binary_search(names.begin(), names.end(), name)) return name;
  return std::nullopt;
}

std::optional<std::string> choose_main_file(const std::vector<MainFileCandidate>& sorted,
                                            const FirstInputHasClass& first_input_has_class) {
  if (sorted.empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& candidate : sorted) names.push_back(candidate.name);
  const size_t count = sorted.size();
  auto index_of = [&](const std::string& name) {
    return static_cast<size_t>(std::lower_bound(names.begin(), names.end(), name) - names.begin());
  };

  // Files that another brings in, or that name another file as their root, are not roots.
  std::vector<bool> brought_in(count, false), named_root(count, false);
  for (size_t i = 0; i < count; ++i) {
    const auto& head = sorted[i].head;
    if (!head) continue;
    for (const auto& written : head->inputs)
      if (auto target = top_level_file_named(written, names); target && *target != names[i])
        brought_in[index_of(*target)] = true;
    if (head->root_named) {
      auto target = top_level_file_named(*head->root_named, names);
      if (target) named_root[index_of(*target)] = true;
      if (!target || *target != names[i]) brought_in[i] = true;
    }
  }

  auto opens_document = [&](size_t i) {
    const auto& head = sorted[i].head;
    if (brought_in[i] || !head || !head->begins_document) return false;
    if (head->class_first) return true;
    if (!head->first_input) return false;
    if (auto target = top_level_file_named(*head->first_input, names)) {
      const auto& first = sorted[index_of(*target)].head;
      return first && first->class_first && !first->begins_document;
    }
    return first_input_has_class && first_input_has_class(*head->first_input);
  };

  auto best_of = [&](const std::vector<size_t>& roots) -> std::optional<std::string> {
    if (roots.empty()) return std::nullopt;
    auto inputs_of = [&](size_t i) { return sorted[i].head ? sorted[i].head->inputs.size() : 0; };
    // `roots` is in byte order, so the first of equals stays first.
    const size_t best = *std::min_element(roots.begin(), roots.end(), [&](size_t a, size_t b) {
      if (sorted[a].pdf_beside != sorted[b].pdf_beside) return sorted[a].pdf_beside;
      return inputs_of(a) > inputs_of(b);
    });
    return names[best];
  };

  std::vector<size_t> named, roots;
  for (size_t i = 0; i < count; ++i) {
    if (named_root[i]) named.push_back(i);
    if (opens_document(i)) roots.push_back(i);
  }
  if (auto found = best_of(named)) return found;
  if (auto found = best_of(roots)) return found;
  for (size_t i = 0; i < count; ++i)
    if (!brought_in[i] && sorted[i].loose_whole_document) return names[i];
  for (size_t i = 0; i < count; ++i)
    if (!brought_in[i]) return names[i];
  return names.front();
}

}  // namespace vellora
