/*
 * Parses URL text into a Url the way the URL Standard's basic parser does, and serialises it back.
 * parse_url drops outer C0 controls and spaces and every tab and newline, decodes the rest to code
 * points, and hands them to run_parser, a state machine that reads one code point per step,
 * optionally against a base. The host text goes through parse_host, which handles a bracketed IPv6
 * address, an opaque host, or a domain mapped by ICU's UTS #46 processor and read as IPv4 when it
 * ends in a number. Userinfo, path, query and fragment code points are percent-encoded with the
 * set each part needs, and the Url members rebuild the text from the stored parts.
 */
#include "modules/url.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace vellora {
namespace {

using Text = std::u32string;
// The at() look-ups return this past the end; it lies above U+10FFFF, so no decoded code point
// equals it.
constexpr char32_t kEof = 0xFFFFFFFF;

// --- code points -----------------------------------------------------------------------------

// UTF-8 to code points; every ill-formed byte becomes U+FFFD.
Text decode_utf8(std::string_view s) {
  Text out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += c;
      ++i;
      continue;
    }
    // Bytes needed after the lead byte: 0xC2–0xDF need one, 0xE0–0xEF two and 0xF0–0xF4 three;
    // 0x80–0xC1 and 0xF5–0xFF start nothing and give -1. Leaving out 0xC0 and 0xC1 already
    // excludes two-byte overlong forms.
    int need = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
    char32_t cp = need == 3 ? c & 0x07 : need == 2 ? c & 0x0F : c & 0x1F;
    // All continuation bytes must lie inside the input. For "\xE2\x82" at the end, need is 2 and i
    // + 2 is not below 2, so this gives one U+FFFD and the lone 0x82 then gives a second.
    bool good = need > 0 && i + static_cast<size_t>(need) < s.size();
    for (int k = 1; good && k <= need; ++k) {
      unsigned char x = static_cast<unsigned char>(s[i + k]);
      if ((x & 0xC0) != 0x80) good = false;
      cp = cp << 6 | (x & 0x3F);
    }
    if (good) {
      // Three- and four-byte forms that could be written shorter are rejected, as are values past
      // U+10FFFF and UTF-16 surrogates.
      const bool overlong = (need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000);
      if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) good = false;
    }
    if (!good) {
      out += 0xFFFD;
      // Only the lead byte is consumed on failure, so the bytes after it are examined again on
      // their own.
      ++i;
      continue;
    }
    out += cp;
    i += need + 1;
  }
  return out;
}

// Chooses the length by value: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// otherwise four. For example, U+00E9 gives C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string to_utf8(const Text& t) {
  std::string out;
  for (char32_t c : t) append_utf8(out, c);
  return out;
}

bool is_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_hex(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Maps only A–Z; every other value is returned unchanged.
char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
// Expects c to satisfy is_hex; for any other value the result means nothing.
int hex_value(char32_t c) {
  if (is_digit(c)) return static_cast<int>(c - '0');
  return static_cast<int>(lower(c) - 'a' + 10);
}

// --- percent-encode sets ---------------------------------------------------------------------

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Every set encodes the code points below space and above '~', which covers all non-ASCII. Each
// set then adds its own ASCII characters, and the sets nest: Userinfo contains Path, which
// contains Query.
bool in_set(char32_t c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control: return false;
    case EncodeSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery: return in_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path: return in_set(c, EncodeSet::Query) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
      return in_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return false;
}

// Code points outside the set are written as they are, and these are always ASCII. Otherwise each
// UTF-8 byte becomes %XX in upper-case hex: 'é' becomes %C3%A9, and a space in Path becomes %20.
void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  if (!in_set(c, set)) {
    out += static_cast<char>(c);
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

std::string percent_encode_text(const Text& t, EncodeSet set) {
  std::string out;
  for (char32_t c : t) percent_encode(out, c, set);
  return out;
}

// --- hosts -----------------------------------------------------------------------------------

bool forbidden_host(char32_t c) {
  // No host may contain these code points, whether it is opaque or a domain.
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Domains also refuse all C0 controls, '%' and DEL. This is checked on the ASCII result of
// domain_to_ascii.
bool forbidden_domain(char32_t c) { return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// Reads one dotted part as a number: a leading 0x or 0X means hex, any other leading 0 means
// octal, and anything else is decimal. A bare prefix counts as zero ("0x" gives 0). An empty part
// gives none, and so does a digit too large for the radix (such as "08") or any other character.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (char ch : s) {
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else return std::nullopt;
    if (d >= radix) return std::nullopt;
    value = value * radix + d;
    if (value > (1ULL << 40)) value = 1ULL << 40;  // far above any valid value; keeps it from wrapping
  }
  return value;
}

// Always returns at least one part; empty parts stand for leading, doubled or trailing dots. For
// example, "a..b." gives a, empty, b, empty.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// Decides whether a host must be read as IPv4. One trailing dot is ignored, and then the last part
// counts if it is all decimal digits or parses as an IPv4 number. "1.2.3." and "0x1F" qualify;
// "example.com" does not, because "com" is no number.
bool ends_in_number(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty()) {
    // A single empty part has nothing before it to test.
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char ch : last) digits = digits && ch >= '0' && ch <= '9';
    if (digits) return true;
  }
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  const size_t n = numbers.size();
  std::uint64_t limit = 1;
  // limit is 256 to the power 5 - n. A lone number may span all four bytes (below 2^32), while the
  // last of four parts gets only one byte.
  for (size_t i = 0; i < 5 - n; ++i) limit *= 256;
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < n; ++i) {
    std::uint64_t weight = 1;
    // Leading part i is weighted by 256^(3 - i), which places it in byte i counted from the left.
    for (size_t k = 0; k < 3 - i; ++k) weight *= 256;
    address += numbers[i] * weight;
  }
  std::string out;
  // Writes the 32-bit address as four decimal bytes, most significant first.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string(address >> shift & 0xFF);
    if (shift) out += '.';
  }
  return out;
}

// Reads the text between the brackets into eight 16-bit pieces. compress records the piece index
// where "::" stood, and the pieces read after it are moved to the end of the address afterwards.
std::optional<std::string> parse_ipv6(const Text& input) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  size_t p = 0;
  const auto at = [&](size_t i) -> char32_t { return i < input.size() ? input[i] : kEof; };
  // A leading colon is allowed only as "::". For "::1", piece and compress both become 1 here; the
  // 1 is stored in piece 1 and the shift below moves it to piece 7.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" is refused.
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    // At most four hex digits form one piece. A fifth leaves p on a hex digit, which none of the
    // checks below accept.
    while (length < 4 && at(p) != kEof && is_hex(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    // A dot means the digits just read begin an embedded IPv4 address, so p moves back to reread
    // them as decimal. The address needs two free pieces, hence piece may be at most 6.
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (at(p) == kEof || !is_digit(at(p))) return std::nullopt;
        while (at(p) != kEof && is_digit(at(p))) {
          int number = static_cast<int>(at(p) - '0');
          // The first digit starts the number; a further digit after a leading 0 (as in "01") is
          // refused, and so is any value over 255.
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return std::nullopt;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A colon may not end the address.
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // The pieces read after "::" (piece - compress of them) are swapped, last first, to the end of
  // the array, and the zeros left behind form the compressed run. Without "::", exactly eight
  // pieces are required.
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  // Serialise, compressing the first longest run of two or more zero pieces.
  int best_start = -1, best_len = 1;
  // best_len starts at 1, so only a run of two or more zero pieces is compressed; on a tie the
  // earliest run is kept.
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    // At the start of the run, this writes "::" at index 0, or otherwise a single ':' after the
    // previous piece's own separator. ignore0 then skips the rest of the zeros.
    if (best_start == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string hex;
    unsigned v = address[i];
    // Writes lower-case hex without leading zeros, always at least one digit.
    do {
      hex.insert(hex.begin(), kHex[v & 15]);
      v >>= 4;
    } while (v);
    out += hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ICU's UTS #46 processor with the URL Standard's options: non-transitional, Bidi and ContextJ
// rules checked, no STD3 rules. Created once; ICU's processor is immutable and may be used from
// any thread. None when ICU's data is missing.
const UIDNA* url_idna() {
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

// What the URL Standard lets pass: it turns off the hyphen checks and the DNS length checks
// (empty labels included), so ICU's reports of these are not failures.
constexpr uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                        UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                        UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// UTS #46 ToASCII as the URL Standard's "domain to ASCII" asks it (beStrict false). Plain ASCII
// without a Punycode label only needs lower-casing, which is what the mapping would do to it.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  bool ascii = true;
  for (unsigned char c : domain) ascii = ascii && c < 0x80;
  if (ascii) {
    std::string lowered;
    for (char c : domain) lowered += static_cast<char>(lower(static_cast<unsigned char>(c)));
    bool punycode = false;
    // Labels are compared after lower-casing, so "XN--" counts too.
    for (auto label : split_dots(lowered)) punycode = punycode || label.substr(0, 4) == "xn--";
    if (!punycode) return lowered;
  }
  const UIDNA* idna = url_idna();
  // The size bound keeps domain.size() * 2 + 16 and the int32_t length arguments from overflowing.
  if (!idna || domain.size() > static_cast<size_t>(INT32_MAX / 4)) return std::nullopt;
  // A first guess at the output size. On U_BUFFER_OVERFLOW_ERROR, ICU reports the length it needs,
  // and the second attempt gets that length plus one byte.
  std::string out(domain.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                                  static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<size_t>(length) + 1, '\0');
      continue;
    }
    // Any error outside the ignored set fails the host, for example a disallowed code point or a
    // broken Bidi or ContextJ rule.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
    out.resize(static_cast<size_t>(length));
    return out;
  }
  return std::nullopt;
}

// Turns host text into its serialised form and kind. opaque is true for non-special schemes, whose
// hosts are only checked and percent-encoded; special schemes get the full domain processing.
std::optional<std::pair<std::string, HostKind>> parse_host(const Text& input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    // A '[' must be closed by a ']' at the end, and the text between them is read as IPv6.
    if (input.back() != ']') return std::nullopt;
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return std::nullopt;
    return std::pair{*v6, HostKind::Ipv6};
  }
  if (opaque) {
    for (char32_t c : input)
      if (forbidden_host(c)) return std::nullopt;
    return std::pair{percent_encode_text(input, EncodeSet::C0Control), HostKind::Opaque};
  }
  // Percent-escapes are decoded before the mapping, so "ex%41mple" becomes "exAmple" and then
  // "example".
  std::string domain = percent_decode(to_utf8(input));
  // Decode as UTF-8 (ill-formed bytes become U+FFFD) before the international processing.
  std::string text = to_utf8(decode_utf8(domain));
  auto ascii = domain_to_ascii(text);
  // An empty result, such as from a host that maps to nothing, is refused.
  if (!ascii || ascii->empty()) return std::nullopt;
  for (unsigned char c : *ascii)
    if (forbidden_domain(c)) return std::nullopt;
  if (ends_in_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    if (!v4) return std::nullopt;
    return std::pair{*v4, HostKind::Ipv4};
  }
  return std::pair{*ascii, HostKind::Domain};
}

// --- the parser ------------------------------------------------------------------------------

bool is_windows_drive_letter(const Text& t, bool normalized) {
  // With normalized set, only "X:" counts; otherwise "X|" counts as well.
  return t.size() == 2 && is_alpha(t[0]) && (t[1] == ':' || (!normalized && t[1] == '|'));
}
bool is_windows_drive_letter(const std::string& s, bool normalized) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

// True when input at p starts with a letter and then ':' or '|', and that pair is either the whole
// rest or is followed by '/', backslash, '?' or '#'. "C:/x" qualifies; "C:x" does not.
bool starts_with_windows_drive_letter(const Text& input, size_t p) {
  if (input.size() < p + 2) return false;
  if (!is_alpha(input[p]) || (input[p + 1] != ':' && input[p + 1] != '|')) return false;
  if (input.size() == p + 2) return true;
  char32_t c = input[p + 2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Matches "." or its escaped form "%2e" in either case.
bool single_dot(const Text& b) {
  return b == U"." || (b.size() == 3 && b[0] == '%' && b[1] == '2' && lower(b[2]) == 'e');
}
// Matches ".." with either dot possibly written as %2e, in any case, so ".%2E" counts.
bool double_dot(const Text& b) {
  Text l;
  for (char32_t c : b) l += lower(c);
  return l == U".." || l == U".%2e" || l == U"%2e." || l == U"%2e%2e";
}

void shorten_path(Url& url) {
  // A file URL's lone drive-letter segment ("C:") is never removed, so ".." cannot climb above the
  // drive.
  if (url.scheme == "file" && url.path.size() == 1 && is_windows_drive_letter(url.path[0], true)) return;
  if (!url.path.empty()) url.path.pop_back();
}

enum class State {
  SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative, RelativeSlash,
  SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port, File, FileSlash,
  FileHost, PathStart, Path, OpaquePath, Query, Fragment
};

void set_host(Url& url, std::pair<std::string, HostKind> host) {
  url.host = std::move(host.first);
  url.host_kind = host.second;
}

// p is the index of the code point read in this step. A state that wants the current code point
// read again by another state decrements p; at 0 this relies on unsigned wrap-around, and the
// loop's ++p brings it back. The loop stops after the step that handles kEof at p == input.size().
std::optional<Url> run_parser(const Text& input, const Url* base) {
  Url url;
  State state = State::SchemeStart;
  Text buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const auto at = [&](size_t i) -> char32_t { return i < input.size() ? input[i] : kEof; };
  // Peeks at the code point after p.
  const auto remaining_starts = [&](size_t p, char32_t c) { return at(p + 1) == c; };

  for (size_t p = 0;; ++p) {
    const char32_t c = at(p);
    const bool special = url.special();
    switch (state) {
      case State::SchemeStart:
        if (c != kEof && is_alpha(c)) {
          // Schemes are stored in lower case.
          buffer += lower(c);
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;
      case State::Scheme:
        if (c != kEof && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
          buffer += lower(c);
        } else if (c == ':') {
          // At ':' the scheme is fixed, and the next state depends on it. file goes to the file
          // states; a special scheme equal to the base's may be relative; other special schemes
          // expect an authority. A non-special scheme followed by '/' may have an authority, and
          // anything else has an opaque path, as in "mailto:x".
          url.scheme = to_utf8(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (url.special() && base && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url.special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts(p, '/')) {
            state = State::PathOrAuthority;
            // Consumes the '/' that remaining_starts saw.
            ++p;
          } else {
            url.opaque_path = true;
            url.path.assign(1, "");
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          // The text was not a scheme after all, so parsing starts over from the first code point;
          // ++p turns this wrapped value into 0.
          p = static_cast<size_t>(-1);
        }
        break;
      case State::NoScheme:
        // Without a scheme, the input can only be read against a base. A base with an opaque path
        // accepts only a fragment, such as "#top" against "mailto:x".
        if (!base || (base->opaque_path && c != '#')) return std::nullopt;
        if (base->opaque_path && c == '#') {
          url.scheme = base->scheme;
          url.path = base->path;
          url.opaque_path = true;
          url.query = base->query;
          url.fragment = "";
          state = State::Fragment;
        } else if (base->scheme != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;
      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts(p, '/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;
      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;
      case State::Relative:
        url.scheme = base->scheme;
        // With a slash, the base's path is not used. Otherwise the base's authority, path and
        // query are copied, and the input changes only what follows.
        if (c == '/' || (url.special() && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.host_kind = base->host_kind;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;
      case State::RelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          // A single slash keeps the base's authority and starts a new absolute path.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.host_kind = base->host_kind;
          url.port = base->port;
          state = State::Path;
          --p;
        }
        break;
      case State::SpecialAuthoritySlashes:
        if (c == '/' && remaining_starts(p, '/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          // The slashes are missing, but parsing goes on: "http:h" without a same-scheme base
          // still reads "h" as the authority.
          state = State::SpecialAuthorityIgnoreSlashes;
          --p;
        }
        break;
      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;
      case State::Authority:
        // Everything up to '@' is userinfo, split at the first ':' into username and password. A
        // later '@' means the earlier one belonged to the userinfo, so "%40" is put in front
        // before the new text is encoded.
        if (c == '@') {
          if (at_sign_seen) buffer = U"%40" + buffer;
          at_sign_seen = true;
          for (char32_t b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode(password_token_seen ? url.password : url.username, b, EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          // Rewinds to the start of the text after the last '@' so that the Host state reads it
          // again; the +1 cancels the coming ++p.
          p -= buffer.size() + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += c;
        }
        break;
      case State::Host:
        // A ':' inside brackets belongs to an IPv6 address, so "[::1]:8080" splits only at the
        // colon after ']'.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !special);
          if (!host) return std::nullopt;
          set_host(url, std::move(*host));
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return std::nullopt;
          if (buffer.empty()) {
            url.host = "";
            url.host_kind = HostKind::Empty;
          } else {
            auto host = parse_host(buffer, !special);
            if (!host) return std::nullopt;
            set_host(url, std::move(*host));
          }
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += c;
        }
        break;
      case State::Port:
        if (c != kEof && is_digit(c)) {
          buffer += c;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char32_t d : buffer) {
              // The range is checked after each digit, so a long run of digits fails before it can
              // overflow.
              port = port * 10 + (d - '0');
              if (port > 65535) return std::nullopt;
            }
            auto def = default_port(url.scheme);
            if (def && *def == port) url.port.reset();
            else url.port = static_cast<std::uint16_t>(port);
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          // Any other character after the port, such as a letter, fails.
          return std::nullopt;
        }
        break;
      case State::File:
        // A file URL always has a host, empty unless one is set later.
        url.scheme = "file";
        url.host = "";
        url.host_kind = HostKind::Empty;
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.host_kind = base->host_kind;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            // A path that starts with a drive letter replaces the base's path entirely; any other
            // relative path drops the base's last segment.
            if (!starts_with_windows_drive_letter(input, p)) shorten_path(url);
            else url.path.clear();
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;
      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            url.host_kind = base->host_kind;
            // "/x" against a base on drive C keeps the drive. When the input does not start with a
            // drive letter itself, the base's first segment is copied.
            if (!starts_with_windows_drive_letter(input, p) && !base->path.empty() &&
                is_windows_drive_letter(base->path[0], true))
              url.path.push_back(base->path[0]);
          }
          state = State::Path;
          --p;
        }
        break;
      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer, false)) {
            state = State::Path;  // the buffer becomes the first path segment
          } else if (buffer.empty()) {
            url.host = "";
            url.host_kind = HostKind::Empty;
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer, false);
            if (!host) return std::nullopt;
            // For file URLs, "localhost" is the same as no host.
            if (host->first == "localhost") host = std::pair{std::string(), HostKind::Empty};
            set_host(url, std::move(*host));
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += c;
        }
        break;
      case State::PathStart:
        // Special schemes always have a path. The leading slash or backslash is consumed here;
        // anything else is read again as the start of the path.
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;
      case State::Path:
        // A segment ends at '/', at a backslash for special schemes, at '?', at '#' or at the end.
        if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          // ".." removes the last segment, and at the end it leaves an empty one so the result
          // keeps its trailing slash: "/a/b/.." gives "/a/". A "." before a slash is dropped; at
          // the end it leaves an empty segment, so "/a/." gives "/a/".
          if (double_dot(buffer)) {
            shorten_path(url);
            if (!slash) url.path.emplace_back();
          } else if (single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!single_dot(buffer)) {
            std::string segment;
            for (char32_t b : buffer) percent_encode(segment, b, EncodeSet::Path);
            // A file URL's first segment "C|" is stored as "C:".
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(segment, false)) segment[1] = ':';
            url.path.push_back(std::move(segment));
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          buffer += c;
        }
        break;
      case State::OpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != kEof) {
          // An opaque path is kept whole in path[0], with only controls and non-ASCII escaped.
          percent_encode(url.path[0], c, EncodeSet::C0Control);
        }
        break;
      case State::Query:
        // The whole query is encoded at once when it ends, and special schemes also escape the
        // apostrophe.
        if (c == '#' || c == kEof) {
          *url.query += percent_encode_text(buffer, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          buffer += c;
        }
        break;
      case State::Fragment:
        if (c != kEof) percent_encode(*url.fragment, c, EncodeSet::Fragment);
        break;
    }
    if (p == input.size()) break;
  }
  return url;
}

}  // namespace

// These six schemes are the special ones; file is special but has no default port in default_port.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::special() const { return is_special_scheme(scheme); }

// An opaque path is returned as it is. Otherwise each segment gets a leading '/', so the path
// ["a", ""] gives "/a/".
std::string Url::pathname() const {
  if (opaque_path) return path.empty() ? std::string() : path[0];
  std::string out;
  for (const auto& segment : path) out += "/" + segment;
  return out;
}

// An empty query or fragment shows as nothing here, although href still writes the '?' or '#'.
std::string Url::search() const { return query && !query->empty() ? "?" + *query : std::string(); }
std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : std::string(); }

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

// Only the five special schemes other than file have a tuple origin; every other URL, file
// included, gets "null".
std::string Url::origin() const {
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
    std::string out = scheme + "://" + hostname();
    if (port) out += ":" + std::to_string(*port);
    return out;
  }
  return "null";
}

std::optional<Url> parse_url(std::string_view input, const Url* base) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
  size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string cleaned;
  for (size_t i = begin; i < end; ++i)
    if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') cleaned += input[i];
  // The input is decoded leniently, so ill-formed UTF-8 reaches the parser as U+FFFD.
  return run_parser(decode_utf8(cleaned), base);
}

// A '%' not followed by two hex digits is kept as it is, so "100%" and "%zz" pass unchanged. The
// decoded bytes may form any byte sequence, including ill-formed UTF-8.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        is_hex(static_cast<unsigned char>(text[i + 1])) && is_hex(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(hex_value(static_cast<unsigned char>(text[i + 1])) * 16 +
                               hex_value(static_cast<unsigned char>(text[i + 2])));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vellora
