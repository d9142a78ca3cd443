#pragma once
// The file that TeX reads for a name written in \input, \include, \subfile and the like, found in
// the project's folders as TeX Live's file search finds it there.
//
// Pure functions of the folder listings they are given, in time linear in the name's length.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vellora {

// The names of one folder's entries that TeX may read (every entry but a folder), in the order
// the system lists them, which is the order in which TeX meets them.
class FolderNames {
 public:
  FolderNames() = default;
  explicit FolderNames(const std::vector<std::string>& names_in_listing_order);

  bool has(std::string_view name) const { return names_.contains(name); }
  // The first name in listing order that differs from `name` only in the case of ASCII letters
  // (TeX folds no other letter: RÉSUMÉ.tex does not find résumé.tex); none when there is none.
  std::optional<std::string_view> first_in_other_case(std::string_view name) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> names_;
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> first_by_folded_;
};

// The names of a folder of the project ("" for its top level, "config/parts" below it), or null
// when it cannot be listed.
using NamesOfFolder = std::function<const FolderNames*(const std::string& folder)>;

// The path, relative to the project folder ("chapter1.tex", "config/preamble.tex"), of the file
// TeX reads for `written` ("Chapter1", "./config/preamble"): in the folder the name leads to
// (folder names are taken as written), the name with ".tex" added unless it ends so, then the
// name as written; when neither is there, the first file of that folder whose name differs from
// one of them only in letter case, in the same order. None for a name that leads out of the
// project (absolute, or through "..") or that no file answers.
std::optional<std::string> find_tex_input(std::string_view written, const NamesOfFolder& names_of);

}  // namespace vellora
