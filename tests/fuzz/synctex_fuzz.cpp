// Fuzz target: our SyncTeX reader and searches on any text an engine may have written, and the
// reader of the `synctex` program's output. Each search must answer the same over the data read
// for that search alone as over the whole data (the reader leaves out what cannot matter). A
// budget of records refuses a text for every search alike or for none, and one it does not refuse
// is read as without a budget.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "commands/synctex.h"
#include "fuzz_support.h"
#include "modules/synctex_native.h"
#include "modules/synctex_search.h"

using namespace vellora;

namespace {

const std::filesystem::path kPdfDir = "/fuzz/project";

void forward_searches(std::string_view text, const SyncTexData& whole) {
  const SyncTexInputIndex index(whole, kPdfDir);
  std::vector<std::uint32_t> tags;
  for (const auto& [tag, name] : whole.inputs) tags.push_back(tag);
  std::sort(tags.begin(), tags.end());
  if (tags.size() > 3) tags.resize(3);
  for (std::uint32_t tag : tags) {
    const auto source = synctex_name_path(kPdfDir, whole.inputs.at(tag));
    std::vector<std::uint32_t> matching = input_tags_for_source(whole, kPdfDir, synctex_source_key(source));
    std::sort(matching.begin(), matching.end());
    if (index.tags_for(synctex_source_key(source)) != matching) fuzz::finding("the index finds other inputs");
    const SyncTexData only = parse_synctex_text(text, forward_search_needs(kPdfDir, source));
    std::vector<std::uint32_t> lines = {0, 1};
    for (std::uint32_t line : lines_for_tags(whole.pages, {tag})) {
      lines.push_back(line);
      if (lines.size() >= 5) break;
    }
    std::vector<std::uint32_t> sorted = lines_for_tags(whole.pages, {tag});
    std::sort(sorted.begin(), sorted.end());
    for (std::uint32_t line : lines) {
      if (native_forward_search(whole, kPdfDir, source, line) != native_forward_search(only, kPdfDir, source, line))
        fuzz::finding("forward search differs over the data read for it");
      // The line chosen is the one a sorted list of the lines gives.
      const auto at = std::lower_bound(sorted.begin(), sorted.end(), line);
      const std::optional<std::uint32_t> expected =
          sorted.empty() ? std::nullopt : std::optional<std::uint32_t>(at != sorted.end() ? *at : sorted.back());
      if (chosen_line(whole.pages, {tag}, line) != expected) fuzz::finding("the chosen line is not the sorted list's");
    }
  }
}

bool same_hit(const std::optional<SyncTexHit>& a, const std::optional<SyncTexHit>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->input == b->input && a->line == b->line);
}

void inverse_searches(std::string_view text, const SyncTexData& whole) {
  size_t pages = 0;
  for (const auto& page : whole.pages) {
    if (++pages > 3) break;
    const SyncTexData only = parse_synctex_text(text, inverse_search_needs(page.number));
    std::vector<std::pair<double, double>> points = {{0, 0}, {1e9, -1e9}};
    for (const auto& r : page.records) {
      points.emplace_back(r.h + r.width / 2, r.v - r.height / 2);
      if (points.size() >= 5) break;
    }
    for (auto [x, y] : points)
      if (!same_hit(native_inverse_search(whole, page.number, x, y), native_inverse_search(only, page.number, x, y)))
        fuzz::finding("inverse search differs over the data read for it");
  }
}

std::size_t record_count(const SyncTexData& data) {
  std::size_t records = 0;
  for (const auto& page : data.pages) records += page.records.size();
  return records;
}

// A budget of a few records, which the input chooses by its length.
void within_budgets(std::string_view text, const SyncTexData& whole) {
  const std::uint64_t budget = text.size() % 61;
  const auto within = parse_synctex_text_within(text, budget);
  if (within && (within->pages.size() != whole.pages.size() || record_count(*within) != record_count(whole) ||
                 within->inputs != whole.inputs))
    fuzz::finding("a text within its budget is read otherwise than without one");
  SyncTexNeeds none;
  none.no_records = true;
  std::vector<SyncTexNeeds> needs = {inverse_search_needs(1), none};
  if (!whole.pages.empty()) needs.push_back(inverse_search_needs(whole.pages.back().number));
  if (!whole.inputs.empty())
    needs.push_back(forward_search_needs(kPdfDir, synctex_name_path(kPdfDir, whole.inputs.begin()->second)));
  for (const auto& need : needs)
    if (parse_synctex_text_within(text, budget, need).has_value() != within.has_value())
      fuzz::finding("the budget refuses a text for one search and not for another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SyncTexData whole = parse_synctex_text(text);
  forward_searches(text, whole);
  inverse_searches(text, whole);
  within_budgets(text, whole);
  for (const auto& record : parse_synctex_tool_output(text)) {
    (void)tool_value(record, "Input");
    (void)tool_record_to_box(record);
  }
  return 0;
}
