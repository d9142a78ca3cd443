#include "modules/tex_file_search.h"

#include <array>

namespace vellora {
namespace {

char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A name's letters folded to lower case, kept on the stack when it is short, as names are.
class FoldedName {
 public:
  FoldedName(std::string_view stem, std::string_view suffix) {
    const std::size_t size = stem.size() + suffix.size();
    char* out = size <= inline_.size() ? inline_.data() : (long_.resize(size), long_.data());
    for (std::string_view piece : {stem, suffix})
      for (char c : piece) *out++ = folded(c);
    text_ = std::string_view(size <= inline_.size() ? inline_.data() : long_.data(), size);
  }
  FoldedName(const FoldedName&) = delete;  // text_ points into this one
  FoldedName& operator=(const FoldedName&) = delete;
  std::string_view text() const { return text_; }

 private:
  std::array<char, 128> inline_;
  std::string long_;
  std::string_view text_;
};

}  // namespace

FolderNames::FolderNames(const std::vector<std::string>& names_in_listing_order) {
  for (const auto& name : names_in_listing_order) {
    all_.insert(name);
    // The first listed keeps its place; a later variant marks it as shared.
    auto [entry, added] = by_folded_.try_emplace(std::string(FoldedName(name, "").text()), Variants{name});
    if (!added && entry->second.first != name) entry->second.shared = true;
  }
}

std::optional<FolderNames::Match> FolderNames::find(std::string_view stem, std::string_view suffix) const {
  const auto found = by_folded_.find(FoldedName(stem, suffix).text());
  if (found == by_folded_.end()) return std::nullopt;
  const Variants& variants = found->second;
  const std::string_view first = variants.first;
  const bool exact = (first.size() == stem.size() + suffix.size() && first.starts_with(stem) && first.ends_with(suffix)) ||
                     (variants.shared && all_.contains(std::string(stem).append(suffix)));
  return Match{exact, first};
}

std::optional<std::string> find_tex_input(std::string_view written, const NamesOfFolder& names_of) {
  if (written.empty() || written.front() == '/') return std::nullopt;
  // TeX takes "./ch1" as a path and "ch1" or "sub/ch1" as a name to search for.
  const bool path = written.starts_with("./");
  // "./ch1", "sub//ch1" and "sub/./ch1" lead where "ch1" and "sub/ch1" do.
  std::string folder;
  std::string_view name;
  for (std::size_t start = 0; start <= written.size();) {
    std::size_t end = written.find('/', start);
    if (end == std::string_view::npos) end = written.size();
    const std::string_view part = written.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!name.empty()) folder += (folder.empty() ? "" : "/") + std::string(name);
    name = part;
  }
  // A name that ends in a folder ("sub/") names no file.
  if (name.empty() || written.back() == '/') return std::nullopt;
  const FolderNames* names = names_of(folder);
  if (!names) return std::nullopt;

  const std::optional<FolderNames::Match> with_tex =
      name.ends_with(".tex") ? std::nullopt : names->find(name, ".tex");
  const std::optional<FolderNames::Match> as_written = names->find(name, "");
  const auto in_folder = [&](std::string_view found, std::string_view suffix = "") {
    std::string path_found = folder.empty() ? std::string() : folder + "/";
    return path_found.append(found).append(suffix);
  };
  if (with_tex && with_tex->exact) return in_folder(name, ".tex");
  if (path && with_tex) return in_folder(with_tex->first_in_any_case);
  if (as_written && as_written->exact) return in_folder(name);
  if (with_tex) return in_folder(with_tex->first_in_any_case);
  if (as_written) return in_folder(as_written->first_in_any_case);
  return std::nullopt;
}

}  // namespace vellora
