// Fuzz target: what a file's head says about its place in a project folder, on the start of any
// file a project folder may hold, and the choice of the root among such files. Besides crashes
// and sanitizer reports: a comment line put in front must change nothing (but a root line of its
// own), neither may text appended after the loose judgement is known, a head cut where the input
// ends must read as the input without its last line but for the last name or command, the root
// chosen among the files of an input split at "@file name" lines must be one of them, and a name
// that the files read must lead to one of them or below the top level.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "modules/document_head.h"
#include "modules/tex_file_search.h"

namespace {

bool same_apart_from_root_line(const vellora::DocumentHead& a, const vellora::DocumentHead& b) {
  return a.class_at == b.class_at && a.document_at == b.document_at && a.text_first == b.text_first &&
         a.inputs == b.inputs && a.shown == b.shown && a.shown_from_source == b.shown_from_source &&
         a.main_named == b.main_named;
}

void each_once(const std::vector<std::string>& names, const char* what) {
  std::set<std::string> seen;
  for (const auto& name : names)
    if (name.empty() || !seen.insert(name).second) vellora::fuzz::finding(std::string(what) + " empty or listed twice");
}

void check_head(std::string_view text) {
  const vellora::DocumentHead head = vellora::read_document_head(text);
  each_once(head.inputs, "an input");
  each_once(head.shown, "a shown file");
  each_once(head.shown_from_source, "a file shown from its source");
  for (const auto& name : head.shown_from_source)
    if (std::find(head.shown.begin(), head.shown.end(), name) == head.shown.end())
      vellora::fuzz::finding("a file shown from its source is not shown");
  if (head.main_named && head.main_named->empty()) vellora::fuzz::finding("an empty main named");

  // Cut where the input ends: a root line there is not read, and the inputs are those of the whole
  // text but for the last, at most.
  const vellora::DocumentHead cut = vellora::read_document_head(text, vellora::HeadEnd::Cut);
  const std::size_t last_line = text.rfind('\n');
  const std::string_view lines = last_line == std::string_view::npos ? std::string_view() : text.substr(0, last_line + 1);
  if (cut.root_named != vellora::read_document_head(lines).root_named)
    vellora::fuzz::finding("a cut head's root line is not that of its whole lines");
  if (cut.inputs.size() > head.inputs.size() || cut.inputs.size() + 1 < head.inputs.size() ||
      !std::equal(cut.inputs.begin(), cut.inputs.end(), head.inputs.begin()))
    vellora::fuzz::finding("a cut head's inputs are not those of the whole head but for the last");
  if ((head.class_at && *head.class_at > head.inputs.size()) ||
      (head.document_at && *head.document_at > head.inputs.size()))
    vellora::fuzz::finding("a class line or \\begin{document} placed after more inputs than there are");
  if (head.class_at && head.document_at && *head.class_at > *head.document_at)
    vellora::fuzz::finding("a class line counted after \\begin{document}");

  auto [comment, rest] = vellora::fuzz::first_line(text);
  if (rest.data() == nullptr) return;
  const std::string line = "%" + std::string(comment);
  const vellora::DocumentHead after = vellora::read_document_head(rest);
  const vellora::DocumentHead prefixed = vellora::read_document_head(line + "\n" + std::string(rest));
  if (!same_apart_from_root_line(prefixed, after)) vellora::fuzz::finding("a comment line in front changed the head");
  const auto own_root = vellora::read_document_head(line).root_named;
  if (prefixed.root_named != (own_root ? own_root : after.root_named))
    vellora::fuzz::finding("a comment line in front changed the root line");
}

void check_choice(std::string_view text) {
  std::vector<vellora::MainFileCandidate> candidates;
  std::vector<std::string> listed;  // the top level in the order of the input, as the system lists it
  for (const auto& section : vellora::fuzz::sections(text, "@file")) {
    std::string name(section.head);
    if (!name.ends_with(".tex") && !name.ends_with(".ltx")) name += ".tex";
    if (std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c.name == name; })) continue;
    vellora::MainFileCandidate candidate;
    candidate.name = name;
    if (!section.body.starts_with("@unread")) {
      const auto end = section.body.size() % 3 == 0 ? vellora::HeadEnd::Cut : vellora::HeadEnd::FileEnd;
      candidate.head = vellora::read_document_head(section.body, end);
      candidate.loose_whole_document = vellora::is_whole_document(section.body);
    }
    candidate.pdf_beside = section.body.size() % 2 == 1;
    candidate.root_only = name.ends_with(".ltx");
    candidates.push_back(std::move(candidate));
    listed.push_back(name);
  }
  std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  // Below the top level every name finds a file, which holds the class line, or nothing, by its
  // path's length.
  const vellora::FolderNames top(listed);
  const vellora::NamesOfFolder names_of = [&](const std::string& folder) { return folder.empty() ? &top : nullptr; };
  static const vellora::DocumentHead class_only = vellora::read_document_head("\\documentclass{article}");
  vellora::FolderReading reading;
  reading.find = [&](std::string_view written) -> std::optional<std::string> {
    auto found = vellora::find_tex_input(written, names_of);
    if (found && std::find(listed.begin(), listed.end(), *found) == listed.end())
      vellora::fuzz::finding("a name found at the top level is none of its files");
    if (!found && written.find('/') != std::string_view::npos) return std::string(written);
    return found;
  };
  reading.head_elsewhere = [](const std::string& path) { return path.size() % 2 == 0 ? &class_only : nullptr; };
  const auto chosen = vellora::choose_main_file(candidates, reading);
  const bool any_fallback =
      std::any_of(candidates.begin(), candidates.end(), [](const auto& c) { return !c.root_only; });
  if (any_fallback && !chosen) vellora::fuzz::finding("nothing chosen among files that may be chosen");
  if (chosen && std::none_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c.name == *chosen; }))
    vellora::fuzz::finding("the chosen root is not one of the files");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  const bool whole = vellora::is_whole_document(head);

  auto [comment, rest] = vellora::fuzz::first_line(head);
  if (rest.data() != nullptr && vellora::is_whole_document("%" + std::string(comment) + "\n" + std::string(rest)) !=
                                    vellora::is_whole_document(rest))
    vellora::fuzz::finding("a comment line in front changed the answer");

  if (whole && !vellora::is_whole_document(std::string(head) + "\n\\begin{document}"))
    vellora::fuzz::finding("text after the class changed the answer");

  check_head(head);
  check_choice(head);
  return 0;
}
