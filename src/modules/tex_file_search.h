#pragma once
// The file that TeX reads for a name written in \input, \include, \subfile and the like, found in
// the project's folders as TeX Live's file search finds it there.
//
// Pure functions of the folder listings they are given, in time linear in the name's length. A
// folder's names are indexed once, under their letters folded to one case, so a name looks for
// itself and its variants in other letter cases in one step.
#include <cstdint>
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

  // What the folder holds for a name: whether that very name is there, and the first name in
  // listing order that differs from it at most in the case of ASCII letters (TeX folds no other
  // letter: RÉSUMÉ.tex does not find résumé.tex). None when no name is either.
  struct Match {
    bool exact = false;
    std::string_view first_in_any_case;
  };
  // For the names TeX tries for `name` ("ch1"): with ".tex" added (none for a name that ends so)
  // and as written.
  struct TexNames {
    std::optional<Match> with_tex, as_written;
  };
  TexNames find_tex_names(std::string_view name) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // `name`, whose letters folded to lower case are `folded`.
  std::optional<Match> find(std::string_view folded, std::string_view name, std::string_view suffix) const;
  // False when no name folds to one of this hash.
  bool may_hold(std::uint64_t folded_hash) const;

  struct Variants {
    std::string first;    // the first listed
    bool shared = false;  // other names fold to the same
  };
  // Each name's first listed variant, under the name's letters folded to lower case.
  std::unordered_map<std::string, Variants, Hash, std::equal_to<>> by_folded_;
  // A bit for the hash of each folded name, most bits clear: most names looked for are not there
  // (a file of missing inputs brings in thousands), and are told so without a search of the index
  // or a copy of the name.
  std::vector<std::uint64_t> hash_bits_;
  // Every name, asked only where several variants share a folded name.
  std::unordered_set<std::string, Hash, std::equal_to<>> all_;
};

// The names of a folder of the project ("" for its top level, "config/parts" below it), or null
// when it cannot be listed.
using NamesOfFolder = std::function<const FolderNames*(const std::string& folder)>;

// The path, relative to the project folder ("chapter1.tex", "config/preamble.tex"), of the file
// TeX reads for `written` ("Chapter1", "./config/preamble"): in the folder the name leads to
// (folder names are taken as written), TeX tries the name with ".tex" added unless it ends so,
// then the name as written. A name written from "./" on is a path to TeX: each name it tries is
// looked for exactly, then in other letter cases, before the next; any other name is searched
// for: each name exactly, then each in other letter cases. Of several names that differ from a
// tried one only in letter case, the first the folder lists. None for a name that leads out of
// the project (absolute, or through "..") or that no file answers.
std::optional<std::string> find_tex_input(std::string_view written, const NamesOfFolder& names_of);

}  // namespace vellora
