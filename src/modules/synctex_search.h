#pragma once
// Forward and inverse search over SyncTeX data that we read ourselves (when the distribution's
// `synctex` program cannot answer).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modules/synctex_native.h"

namespace vellora {

// One rectangle on one PDF page, in big points from the page's top-left corner: from `h` to
// `h + width` horizontally and from `v - height` to `v` vertically (`v` is the bottom edge).
struct ForwardBox {
  std::uint32_t page = 0;
  double h = 0;
  double v = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const ForwardBox&, const ForwardBox&) = default;
};


// The form in which a source path and a SyncTeX input name are compared: "\" becomes "/",
// "/./" segments and one leading "./" fall away, letters are lower-cased. ".." stays.
std::string synctex_path_key(std::string_view path);

// A name the data or the program gives, as a path: an absolute name as it is, any other one
// below `pdf_dir`.
std::filesystem::path synctex_name_path(const std::filesystem::path& pdf_dir, std::string_view name);

// The tags of the inputs whose path (relative names taken below `pdf_dir`) has `source_key`.
std::vector<std::uint32_t> input_tags_for_source(const SyncTexData& data, const std::filesystem::path& pdf_dir,
                                                 std::string_view source_key);

// The inputs of SyncTeX data by the key of the path each names (relative names taken below
// `pdf_dir`), so that a search finds a source's tags without comparing it with every input: a
// crafted file may declare millions. Refers to the data it was made from, which must outlive it.
class SyncTexInputIndex {
 public:
  SyncTexInputIndex() = default;
  SyncTexInputIndex(const SyncTexData& data, const std::filesystem::path& pdf_dir);
  // The tags input_tags_for_source gives, in ascending order.
  std::vector<std::uint32_t> tags_for(std::string_view source_key) const;

 private:
  const SyncTexData* data_ = nullptr;
  std::filesystem::path pdf_dir_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> by_hash_;  // (hash of the key, tag), sorted
};

// The non-zero lines of the records with one of `tags`, in file order.
std::vector<std::uint32_t> lines_for_tags(const std::vector<SyncTexPage>& pages, const std::vector<std::uint32_t>& tags);

// The line forward search marks for `line`: among the non-zero lines of the records with one of
// `sorted_tags`, `line` itself, else the smallest line after it, else the largest; nothing when
// there are none.
std::optional<std::uint32_t> chosen_line(const std::vector<SyncTexPage>& pages, const std::vector<std::uint32_t>& sorted_tags,
                                         std::uint32_t line);

// What each search needs of the data (see SyncTexNeeds).
SyncTexNeeds forward_search_needs(const std::filesystem::path& pdf_dir, const std::filesystem::path& source);
SyncTexNeeds inverse_search_needs(std::uint32_t page);

// How much of a line forward search takes: a line of text leaves a few records on a page, a
// generated one (a loop that draws a picture) tens of thousands. Past these bounds the first
// records of the page, and the first of their distinct boxes, stand for the line: the answer is
// drawn box by box, and finding the innermost of n boxes takes n log^2 n steps (3.9 million took
// 4.5 s and 1.25 GB in every search).
inline constexpr std::size_t kMaxForwardRecords = 1'000'000;
inline constexpr std::size_t kMaxForwardBoxes = 100'000;

// The rectangles that `line` of `source` (or the nearest line after it that left a trace, else
// the last one) produced, all on the first page that shows it; innermost boxes only. A line that
// left only an empty line box is marked where that box stands, as tall as the text line beside it.
std::vector<ForwardBox> native_forward_search(const SyncTexData& data, const std::filesystem::path& pdf_dir,
                                              const std::filesystem::path& source, std::uint32_t line);
// The same for a source whose input tags are known (input_tags_for_source, or an index's).
std::vector<ForwardBox> native_forward_search(const SyncTexData& data, std::vector<std::uint32_t> tags,
                                              std::uint32_t line);

// The key of a source path as synctex_path_key makes it from the path's text.
std::string synctex_source_key(const std::filesystem::path& source);

// The boxes of a list with every box equal to an earlier one (in all five values) left out.
std::vector<ForwardBox> distinct_boxes(const std::vector<ForwardBox>& boxes);

// Keeps the boxes of a list that hold no other box of the list (within 0.01 big point), unless
// that would drop them all. O(n log^2 n) in the number of boxes.
std::vector<ForwardBox> innermost_boxes(const std::vector<ForwardBox>& boxes);

struct SyncTexHit {
  std::string input;  // the file name exactly as the data gives it
  std::uint32_t line = 0;
};

// Whether an input (named as the data gives it) has a given line. Engines write some records
// with lines far past their file's end (LuaTeX, on kerns from macro code); such a record cannot
// tell where the material came from.
using SyncTexLineCheck = std::function<bool(std::string_view input, std::uint32_t line)>;

// The source of the material at (x, y) on `page`: the smallest horizontal box that holds the
// point (or the nearest one), refined to the child beside the point whose source line comes
// first (see refined_child in the source). With `line_exists`, records whose line their input
// does not have are passed over.
std::optional<SyncTexHit> native_inverse_search(const SyncTexData& data, std::uint32_t page, double x, double y,
                                                const SyncTexLineCheck& line_exists = {});

}  // namespace vellora
