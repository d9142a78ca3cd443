// Fuzz target: the URL parser, on the server addresses users type and the URLs the identity
// provider's client hands over. Input: a URL, or a base URL, a line feed and a reference to
// resolve against it. A URL that parses must parse again from its own text into the same text
// (what browsers guarantee, and what a stored address relies on).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "modules/url.h"

namespace {

void check_round_trip(const vellora::Url& url) {
  const std::string href = url.href();
  auto again = vellora::parse_url(href);
  if (!again) vellora::fuzz::finding("the serialised URL does not parse: " + href);
  if (again->href() != href) vellora::fuzz::finding("serialising is not stable: " + href + " then " + again->href());
  (void)url.origin();
  (void)url.pathname();
  (void)url.search();
  (void)url.hash();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)vellora::percent_decode(input);
  if (auto url = vellora::parse_url(input)) check_round_trip(*url);
  auto [base_text, reference] = vellora::fuzz::first_line(input);
  if (reference.data() == nullptr) return 0;
  if (auto base = vellora::parse_url(base_text)) {
    if (auto resolved = vellora::parse_url(reference, &*base)) check_round_trip(*resolved);
  }
  return 0;
}
