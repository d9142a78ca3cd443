#include "modules/tex_file_search.h"

#include <array>

namespace vellora {
namespace {

// Each byte with an ASCII capital letter folded to lower case, as a table: names are folded by
// the million where a folder's files bring in thousands of missing inputs.
constexpr std::array<char, 256> kFolded = [] {
  std::array<char, 256> table{};
  for (int byte = 0; byte < 256; ++byte)
    table[byte] = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
  return table;
}();

char folded(char c) { return kFolded[static_cast<unsigned char>(c)]; }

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

// FNV-1a over the folded bytes of `text`, going on from `hash`: the hash of "ch1.tex" goes on
// from that of "ch1".
constexpr std::uint64_t kFoldedHashStart = 14695981039346656037ull;
std::uint64_t folded_hash(std::uint64_t hash, std::string_view text) {
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(folded(c))) * 1099511628211ull;
  return hash;
}

// Sixteen bits a name: about one name in sixteen that is not there finds its bit set.
constexpr std::size_t kHashBitsPerName = 16;

}  // namespace

FolderNames::FolderNames(const std::vector<std::string>& names_in_listing_order) {
  std::size_t bits = 64;
  while (bits < names_in_listing_order.size() * kHashBitsPerName) bits *= 2;
  hash_bits_.assign(bits / 64, 0);
  for (const auto& name : names_in_listing_order) {
    all_.insert(name);
    // The first listed keeps its place; a later variant marks it as shared.
    auto [entry, added] = by_folded_.try_emplace(std::string(FoldedName(name, "").text()), Variants{name});
    if (!added && entry->second.first != name) entry->second.shared = true;
    const std::size_t bit = folded_hash(kFoldedHashStart, name) & (bits - 1);
    hash_bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

bool FolderNames::may_hold(std::uint64_t hash) const {
  const std::size_t bit = hash & (hash_bits_.size() * 64 - 1);
  return !hash_bits_.empty() && (hash_bits_[bit / 64] >> (bit % 64) & 1);
}

FolderNames::TexNames FolderNames::find_tex_names(std::string_view name) const {
  static constexpr std::string_view kTex = ".tex";
  const bool ends_in_tex = name.ends_with(kTex);
  const std::uint64_t name_hash = folded_hash(kFoldedHashStart, name);
  const bool with_tex_maybe = !ends_in_tex && may_hold(folded_hash(name_hash, kTex));
  const bool as_written_maybe = may_hold(name_hash);
  if (!with_tex_maybe && !as_written_maybe) return {};
  const FoldedName with_tex(name, ends_in_tex ? "" : kTex);  // folds the name once for both
  const std::string_view as_written = with_tex.text().substr(0, name.size());
  return {with_tex_maybe ? find(with_tex.text(), name, kTex) : std::nullopt,
          as_written_maybe ? find(as_written, name, "") : std::nullopt};
}

std::optional<FolderNames::Match> FolderNames::find(std::string_view folded, std::string_view stem,
                                                    std::string_view suffix) const {
  const auto found = by_folded_.find(folded);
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

  const auto [with_tex, as_written] = names->find_tex_names(name);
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
