#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace vellora {
namespace {

// Length of the well-formed sequence starting at `i`, or the length of its maximal ill-formed
// subpart negated (at least 1).
long sequence_length(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c == 0xE0) { need = 2; lo = 0xA0; }
  else if (c >= 0xE1 && c <= 0xEC) need = 2;
  else if (c == 0xED) { need = 2; hi = 0x9F; }
  else if (c >= 0xEE && c <= 0xEF) need = 2;
  else if (c == 0xF0) { need = 3; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) need = 3;
  else if (c == 0xF4) { need = 3; hi = 0x8F; }
  else return -1;
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return -static_cast<long>(k);
    unsigned char x = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (x < l || x > h) return -static_cast<long>(k);
  }
  return static_cast<long>(need + 1);
}

// The first position from `i` on that holds a non-ASCII byte (or the end); logs and sources are
// mostly ASCII, so eight bytes are tested at a time.
size_t skip_ascii(std::string_view s, size_t i) {
  const size_t n = s.size();
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (size_t i = skip_ascii(text, 0); i < text.size(); i = skip_ascii(text, i)) {
    long n = sequence_length(text, i);
    if (n < 0) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

namespace {

// `text` with each maximal ill-formed subpart handed to `replace`, which appends what stands for
// it: the bytes of the subpart are given.
template <typename Replace>
std::string rewrite_ill_formed(std::string_view text, Replace replace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t ascii_end = skip_ascii(text, i);
    out.append(text.substr(i, ascii_end - i));
    i = ascii_end;
    if (i == text.size()) break;
    long n = sequence_length(text, i);
    if (n > 0) {
      out.append(text.substr(i, static_cast<size_t>(n)));
      i += static_cast<size_t>(n);
    } else {
      replace(out, text.substr(i, static_cast<size_t>(-n)));
      i += static_cast<size_t>(-n);
    }
  }
  return out;
}

}  // namespace

std::string sanitize_utf8(std::string_view text) {
  return rewrite_ill_formed(text, [](std::string& out, std::string_view) { out += "\xEF\xBF\xBD"; });
}

std::string escape_ill_formed_utf8(std::string_view text) {
  return rewrite_ill_formed(text, [](std::string& out, std::string_view bad) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char byte : bad) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  });
}

}  // namespace vellora
