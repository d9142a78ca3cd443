#include "modules/tex_file_search.h"

namespace vellora {
namespace {

std::string folded(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

FolderNames::FolderNames(const std::vector<std::string>& names_in_listing_order) {
  for (const auto& name : names_in_listing_order) {
    names_.insert(name);
    first_by_folded_.try_emplace(folded(name), name);  // the first listed keeps its place
  }
}

std::optional<std::string_view> FolderNames::first_in_other_case(std::string_view name) const {
  const auto found = first_by_folded_.find(std::string_view(folded(name)));
  if (found == first_by_folded_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> find_tex_input(std::string_view written, const NamesOfFolder& names_of) {
  // "./ch1", "sub//ch1" and "sub/./ch1" lead where "ch1" and "sub/ch1" do.
  if (written.empty() || written.front() == '/') return std::nullopt;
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

  const std::string with_tex = std::string(name) + ".tex";
  const bool ends_in_tex = name.ends_with(".tex");
  const auto in_folder = [&](std::string_view found) {
    return folder.empty() ? std::string(found) : folder + "/" + std::string(found);
  };
  if (!ends_in_tex && names->has(with_tex)) return in_folder(with_tex);
  if (names->has(name)) return in_folder(name);
  if (!ends_in_tex)
    if (auto found = names->first_in_other_case(with_tex)) return in_folder(*found);
  if (auto found = names->first_in_other_case(name)) return in_folder(*found);
  return std::nullopt;
}

}  // namespace vellora
