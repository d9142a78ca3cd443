// The URL parser against the reference results of Node's built-in URL (tests/fixtures/url).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/json.h"
#include "modules/url.h"

namespace vellora {
namespace {

// Reads the reference table as text and parses it as JSON; if parsing fails it returns an empty
// array, so the size check below fails instead of the loop touching a missing value.
Json load_reference() {
  std::ifstream in(std::string(VELLORA_TEST_FIXTURES) + "/url/reference.json");
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = parse_json(text.str());
  EXPECT_TRUE(parsed.ok());
  return parsed ? parsed->value : Json::array();
}

TEST(UrlWhatwg, MatchesNodeReferenceTable) {
  const Json reference = load_reference();
  // A missing or truncated fixture yields too few entries and stops the test here.
  ASSERT_GT(reference.size(), 50u);
  for (const auto& expected : reference) {
    const std::string input = expected["input"];
    std::optional<Url> base;
    if (!expected["base"].is_null()) {
      base = parse_url(expected["base"].get<std::string>());
      ASSERT_TRUE(base) << expected["base"];
    }
    auto url = parse_url(input, base ? &*base : nullptr);
    SCOPED_TRACE("input: " + input);
    // The parse must succeed exactly when the reference says "ok"; a refused input has no fields
    // to compare, so it skips to the next entry.
    ASSERT_EQ(url.has_value(), expected["ok"].get<bool>()) << (url ? url->href() : std::string("(no parse)"));
    if (!url) continue;
    EXPECT_EQ(url->href(), expected["href"]);
    EXPECT_EQ(url->origin(), expected["origin"]);
    // The reference protocol keeps its trailing colon, so one is added to the scheme.
    EXPECT_EQ(url->scheme + ":", expected["protocol"]);
    EXPECT_EQ(url->username, expected["username"]);
    EXPECT_EQ(url->password, expected["password"]);
    EXPECT_EQ(url->hostname(), expected["hostname"]);
    // A URL without a port compares as the empty string.
    EXPECT_EQ(url->port ? std::to_string(*url->port) : "", expected["port"]);
    EXPECT_EQ(url->pathname(), expected["pathname"]);
    EXPECT_EQ(url->search(), expected["search"]);
    EXPECT_EQ(url->hash(), expected["hash"]);
  }
}

TEST(UrlWhatwg, HostKinds) {
  EXPECT_EQ(parse_url("http://[::1]/")->host_kind, HostKind::Ipv6);
  EXPECT_EQ(parse_url("http://10.0.0.1/")->host_kind, HostKind::Ipv4);
  EXPECT_EQ(parse_url("http://Example.org/")->host_kind, HostKind::Domain);
  EXPECT_EQ(parse_url("file:///x")->host_kind, HostKind::Empty);
  // Unlike file:, which has an empty host, mailto: has no host at all.
  EXPECT_FALSE(parse_url("mailto:x")->host.has_value());
}

TEST(UrlWhatwg, PercentDecode) {
  // "%zz" and the trailing "%4" lack two hex digits and stay as written; "%2f" decodes to "/"
  // despite its lowercase digit.
  EXPECT_EQ(percent_decode("a%20b%2fc%zz%4"), "a b/c%zz%4");
  EXPECT_EQ(percent_decode("%C3%A9"), "\xC3\xA9");
}

}  // namespace
}  // namespace vellora
