// The HTTP client against the stand-in server over real sockets.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "modules/http.h"
#include "server/stand_in.h"
#include "support/memory_limit.h"
#include "support/test_app.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using test::StandIn;

// A port on which nothing listens.
int closed_port() {
  // Binding a socket on loopback with port zero (the zeroed `sockaddr_in` leaves `sin_port` at 0)
  // makes the kernel pick a free port. `getsockname` reads that port back, and the socket is then
  // closed without ever listening.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // `sin_port` is in network byte order, so `ntohs` turns it into the plain number the test puts
  // in its URL.
  return ntohs(addr.sin_port);
}

// One `StandIn` serves the whole suite: `SetUpTestSuite` creates it once and `TearDownTestSuite`
// deletes it. `SetUp` resets it before each test, which the exact counts of `requests()` below
// rely on.
class HttpClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new StandIn(); }
  static void TearDownTestSuite() { delete server_; }
  void SetUp() override { server_->reset(); }
  static StandIn* server_;

  http::Request get(const std::string& path) {
    http::Request r;
    r.url = server_->url() + path;
    r.total_timeout = 2s;
    return r;
  }
};
StandIn* HttpClient::server_ = nullptr;

TEST_F(HttpClient, SendsMethodHeadersAndBodyAsGiven) {
  http::Request r = get("/v1/projects/p1");
  r.method = "PUT";
  r.headers = {{"Authorization", "Bearer abc"}, {"Content-Type", "application/json"}, {"X-Empty", ""}};
  r.body = R"({"a":1})";
  auto outcome = http::send(r);
  ASSERT_TRUE(std::holds_alternative<http::Response>(outcome));
  Json log = server_->requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["method"], "PUT");
  EXPECT_EQ(log[0]["headers"]["authorization"], "Bearer abc");
  EXPECT_EQ(log[0]["headers"]["content-type"], "application/json");
  // A header with an empty value is still sent, and arrives with an empty value.
  EXPECT_EQ(log[0]["headers"]["x-empty"], "");
  // The client adds no `Expect` header of its own to a request that carries a body.
  EXPECT_FALSE(log[0]["headers"].contains("expect"));
  EXPECT_EQ(log[0]["body"], R"({"a":1})");
}

// A `DELETE` without a body and a `POST` with the one-byte body "x": neither may carry a
// `Content-Type` the caller did not set.
TEST_F(HttpClient, AddsNoContentTypeOfItsOwn) {
  http::Request r = get("/v1/projects/p2");
  r.method = "DELETE";
  (void)http::send(r);
  r.method = "POST";
  r.body = "x";
  (void)http::send(r);
  Json log = server_->requests();
  ASSERT_EQ(log.size(), 2u);
  // Streaming the entry names the request that failed.
  for (const auto& entry : log) EXPECT_FALSE(entry["headers"].contains("content-type")) << entry;
  EXPECT_EQ(log[0]["method"], "DELETE");
}

// Each pair alone must make `send` return `InvalidRequest`: a line break or a NUL in a value (the
// NUL is kept by building the string with an explicit length of 3), a space or colon in a name, an
// empty name, or the byte 0x7f.
TEST_F(HttpClient, RefusesHeaderInjectionBeforeSending) {
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"Authorization", "Bearer a\nX-Evil: 1"}, {"Authorization", "Bearer a\rb"}, {"X-Null", std::string("a\0b", 3)},
           {"Bad Name", "v"}, {"Bad:Name", "v"}, {"", "v"}, {"X-Del", "a\x7f"}}) {
    http::Request r = get("/v1/health");
    r.headers = {{name, value}};
    auto outcome = http::send(r);
    ASSERT_TRUE(std::holds_alternative<http::Failure>(outcome)) << name;
    EXPECT_EQ(std::get<http::Failure>(outcome).kind, http::FailureKind::InvalidRequest);
  }
  // The server saw none of them, so each refusal comes before any connection is made.
  EXPECT_TRUE(server_->requests().empty());
  // Tabs, and bytes above 0x7F, are legal in values.
  http::Request r = get("/v1/health");
  r.headers = {{"X-Ok", "a\tb \xC3\xA9"}};
  EXPECT_TRUE(std::holds_alternative<http::Response>(http::send(r)));
}

TEST_F(HttpClient, NeverFollowsRedirects) {
  server_->script({{"path", "/v1/health"}, {"status", 301}, {"headers", {{"Location", "/elsewhere"}}}, {"body", ""}});
  auto outcome = http::send(get("/v1/health"));
  ASSERT_TRUE(std::holds_alternative<http::Response>(outcome));
  const auto& response = std::get<http::Response>(outcome);
  EXPECT_EQ(response.status, 301);
  // Header lookup ignores case: "LOCATION" finds the "Location" the server sent.
  EXPECT_EQ(response.header("LOCATION").value_or(""), "/elsewhere");
  // A single logged request shows that the `Location` target was never fetched.
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(HttpClient, ClassifiesFailures) {
  // `after_head` tells whether the failure came after the reply's status line and headers had
  // arrived.
  struct Case {
    const char* action;
    http::FailureKind kind;
    bool after_head;
  };
  // "hang" times out before any head, "head_then_hang" after it; "close_mid_body" drops the
  // connection inside the body, and "close" drops it before the head.
  for (const Case& c : {Case{"hang", http::FailureKind::Timeout, false},
                        Case{"head_then_hang", http::FailureKind::Timeout, true},
                        Case{"close_mid_body", http::FailureKind::Transport, true},
                        Case{"close", http::FailureKind::Transport, false}}) {
    server_->script({{"path", "/v1/health"}, {"action", c.action}, {"body", "{\"partial"}});
    http::Request r = get("/v1/health");
    // 400 ms keeps the two hanging cases short.
    r.total_timeout = 400ms;
    auto outcome = http::send(r);
    ASSERT_TRUE(std::holds_alternative<http::Failure>(outcome)) << c.action;
    const auto& failure = std::get<http::Failure>(outcome);
    EXPECT_EQ(failure.kind, c.kind) << c.action << ": " << failure.description;
    EXPECT_EQ(failure.after_head, c.after_head) << c.action;
    EXPECT_FALSE(failure.description.empty());
  }
  // A fresh request, so the timeout is the default, not the fixture's 2 s.
  http::Request r;
  r.url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
  auto outcome = http::send(r);
  ASSERT_TRUE(std::holds_alternative<http::Failure>(outcome));
  // Nothing listens on that port, so the connection is refused and the failure is classed as
  // `Connect`.
  EXPECT_EQ(std::get<http::Failure>(outcome).kind, http::FailureKind::Connect);
}

TEST_F(HttpClient, AReplyThatDoesNotFitInMemoryIsAFailure) {
#if defined(__SANITIZE_ADDRESS__)  // gcc
  GTEST_SKIP() << "the address sanitizer ends the process on a failed allocation instead of throwing";
#elif defined(__has_feature)  // clang
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer ends the process on a failed allocation instead of throwing";
#endif
#endif
  // 320 MB of body where the client may map only 128 MiB more: the allocation fails inside the
  // transfer, and no exception may cross libcurl on its way out.
  server_->script({{"path", "/big"}, {"body", "0123456789abcdef"}, {"repeat", 20'000'000}});
  // 128 << 20 is 134,217,728 bytes of headroom. The lambda's return value becomes `outcome`.
  const int outcome = test::run_with_memory_headroom(std::size_t{128} << 20, [&] {
    http::Request r = get("/big");
    // A long limit lets the 320 MB transfer reach the failing allocation instead of ending as a
    // timeout.
    r.total_timeout = 120s;
    auto sent = http::send(r);
    const auto* failure = std::get_if<http::Failure>(&sent);
    // Only this exact description counts as success; any other failure, or a `Response`, gives 1.
    return failure && failure->description == "the reply does not fit in memory" ? 0 : 1;
  });
  EXPECT_EQ(outcome, 0) << "1: another outcome, below 0: ended by a signal";
}

// A request takes a reply body up to its limit exactly; one byte more, declared or sent, fails
// as too large.
TEST_F(HttpClient, AReplyPastTheRequestsLimitFailsAsTooLarge) {
  struct Case {
    Json rule;
    std::uint64_t limit;
    bool taken;
  };
  const std::string thousand(1000, 'a');
  // A limit equal to the body's length is taken; one less fails. An empty body fits a zero limit.
  // The two "flood" cases overrun the limit, with no declared length and with a declared length of
  // 1000 against a limit of 999.
  const Case cases[] = {
      {{{"body", thousand}}, 1000, true},
      {{{"body", thousand}}, 999, false},
      {{{"body", ""}}, 0, true},
      {{{"action", "flood"}}, 1 << 20, false},
      {{{"action", "flood"}, {"declared_length", 1000}, {"body", thousand}}, 999, false},
  };
  for (const auto& c : cases) {
    Json rule = c.rule;
    rule["path"] = "/limited";
    server_->script(rule);
    http::Request r = get("/limited");
    r.total_timeout = 20s;
    r.max_body_bytes = c.limit;
    auto outcome = http::send(r);
    if (c.taken) {
      ASSERT_TRUE(std::holds_alternative<http::Response>(outcome)) << std::get<http::Failure>(outcome).description;
      // A taken body is exactly `limit` bytes long in each taken case.
      EXPECT_EQ(std::get<http::Response>(outcome).body.size(), c.limit);
    } else {
      ASSERT_TRUE(std::holds_alternative<http::Failure>(outcome)) << rule;
      EXPECT_TRUE(std::get<http::Failure>(outcome).too_large) << std::get<http::Failure>(outcome).description;
    }
  }
}

TEST_F(HttpClient, ReadsUpperCaseProxyVariables) {
  http::Request r;
  // The `.invalid` host cannot resolve, so only a request sent through the proxy can succeed.
  r.url = "http://vellora-proxy-test.invalid/v1/health";
  r.total_timeout = 2s;
  {
    test::ScopedEnv proxy("HTTP_PROXY", server_->url());
    // The lower-case variable is set empty, so the success can only come from `HTTP_PROXY`.
    test::ScopedEnv lower("http_proxy", "");
    test::ScopedEnv none("NO_PROXY", "");
    auto outcome = http::send(r);
    ASSERT_TRUE(std::holds_alternative<http::Response>(outcome)) << std::get<http::Failure>(outcome).description;

    // NO_PROXY keeps the host away from the proxy: the name then cannot be resolved.
    test::ScopedEnv skip("NO_PROXY", "vellora-proxy-test.invalid");
    auto direct = http::send(r);
    ASSERT_TRUE(std::holds_alternative<http::Failure>(direct));
    EXPECT_EQ(std::get<http::Failure>(direct).kind, http::FailureKind::Connect);
  }
  Json log = server_->requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["path"], "http://vellora-proxy-test.invalid/v1/health");
}

TEST(HttpClientTls, VerifiesServerCertificates) {
  test::TempDir dir;
  ASSERT_TRUE(test::make_test_certificates(dir.path()));
  StandIn server(dir.path());
  http::Request r;
  r.url = server.tls_url() + "/v1/health";
  r.total_timeout = 5s;
  auto untrusted = http::send(r);
  ASSERT_TRUE(std::holds_alternative<http::Failure>(untrusted));
  // Without the test CA the certificate check fails, and that failure is classed as `Connect`.
  EXPECT_EQ(std::get<http::Failure>(untrusted).kind, http::FailureKind::Connect);

  r.extra_ca_file = (dir.path() / "ca.pem").string();
  auto trusted = http::send(r);
  ASSERT_TRUE(std::holds_alternative<http::Response>(trusted)) << std::get<http::Failure>(trusted).description;
  EXPECT_EQ(std::get<http::Response>(trusted).status, 200);
}

TEST(HttpReasonPhrase, KnownAndUnknown) {
  EXPECT_EQ(http::reason_phrase(301).value_or(""), "Moved Permanently");
  EXPECT_EQ(http::reason_phrase(307).value_or(""), "Temporary Redirect");
  // 399 has no reason phrase, so the optional is empty.
  EXPECT_FALSE(http::reason_phrase(399));
}

}  // namespace
}  // namespace vellora
