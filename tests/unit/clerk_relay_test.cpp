// The identity-provider relay against a local TLS server that stands in for the provider's
// frontend API: the frontend-API host name is pointed at 127.0.0.1, and the server's
// certificate for that name comes from a test certificate authority made at test time.
#include "commands/clerk.h"
#include "lib/clerk_json.h"
#include "modules/base64.h"
#include "server/stand_in.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

// The host the test key names; it and kOtherInstance both end in kSuffix, so the suffix alone
// cannot tell them apart.
const std::string kHost = "abc-12.clerk.accounts.dev";
const std::string kOtherInstance = "other.clerk.accounts.dev";
const std::string kSuffix = ".clerk.accounts.dev";

// Shares one local TLS server and one set of test certificates across all its tests.
class ClerkRelay : public ::testing::Test {
 protected:
  // Runs once per suite, so the certificates and the server are made once; each test then starts
  // from SetUp's reset.
  static void SetUpTestSuite() {
    certs_ = new TempDir();
    // The certificate names both hosts, so a refusal of kOtherInstance below comes from the
    // relay's own rule, not from a failed TLS handshake.
    ASSERT_TRUE(make_test_certificates(certs_->path(), ",DNS:" + kHost + ",DNS:" + kOtherInstance));
    server_ = new StandIn(certs_->path());
  }
  // The server goes before the folder holding the certificates it was started from.
  static void TearDownTestSuite() {
    delete server_;
    delete certs_;
  }
  // Clears the server's request log and scripted answers, so each test sees only its own requests.
  void SetUp() override { server_->reset(); }

  // This build's instance, reached through the stand-in.
  static ClerkConfig config() {
    ClerkConfig c;
    // The key carries the host base64-encoded with a trailing "$", the form fapi_host_from_key
    // reads back as kHost.
    c.publishable_key = "pk_test_" + base64_encode(kHost + "$");
    c.host_suffix = kSuffix;
    // Long enough that only the hang test, which shortens it, times out.
    c.timeout = std::chrono::seconds(20);
    // Trusts the test certificate authority; clearing this field makes the same server's
    // certificate untrusted, as the network-error test checks.
    c.extra_ca_file = (certs_->path() / "ca.pem").string();
    const std::string local = ":443:127.0.0.1:" + std::to_string(server_->tls_port());
    c.connect_to = {kHost + local, kOtherInstance + local};
    return c;
  }
  // A request without headers or body; nullopt means no body at all, which is not the same as an
  // empty string.
  static FapiRequest get(const std::string& url) { return FapiRequest{"GET", url, {}, std::nullopt}; }

  static TempDir* certs_;
  static StandIn* server_;
};
TempDir* ClerkRelay::certs_ = nullptr;
StandIn* ClerkRelay::server_ = nullptr;

// A header's values in a logged request, in order.
std::vector<std::string> logged_values(const Json& logged, const std::string& name) {
  std::vector<std::string> values;
  // Each logged entry is a [name, value] pair in the order received, so a repeated name yields
  // several values; names are compared exactly as logged, and the tests write them in lower case.
  for (const auto& pair : logged["header_list"])
    if (pair[0] == name) values.push_back(pair[1]);
  return values;
}

TEST(ClerkKey, PublishableKeyNamesTheFrontendApiHost) {
  struct Case {
    std::string key;
    std::optional<std::string> host;
  };
  // The host comes back lower-cased, and the trailing "$" and the base64 padding may be left out;
  // a secret-key prefix such as sk_test_, a decoded value that is not a bare host name (a path, a
  // user part, nothing), or text that is not base64 gives no host.
  const Case cases[] = {
      {"pk_test_" + base64_encode("abc-12.clerk.accounts.dev$"), "abc-12.clerk.accounts.dev"},
      {"pk_live_" + base64_encode("Clerk.Example.COM$"), "clerk.example.com"},
      {"pk_test_" + base64_encode("ab.clerk.accounts.dev"), "ab.clerk.accounts.dev"},  // no "$"
      {"pk_test_YWIuY2xlcmsuYWNjb3VudHMuZGV2JA", "ab.clerk.accounts.dev"},           // padding left out
      {"", std::nullopt},
      {"sk_test_" + base64_encode("abc-12.clerk.accounts.dev$"), std::nullopt},
      {"pk_test_" + base64_encode("evil.test/path$"), std::nullopt},
      {"pk_test_" + base64_encode("user@host$"), std::nullopt},
      {"pk_test_" + base64_encode("$"), std::nullopt},
      {"pk_test_***", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fapi_host_from_key(c.key), c.host) << c.key;
}

TEST_F(ClerkRelay, ForwardsOnlyToThisInstancesFrontendApi) {
  // Only https on port 443, given or implied, to exactly the host the key names, under "/v1/", is
  // forwarded; query and fragment may vary.
  const std::string allowed[] = {
      "https://" + kHost + "/v1/client?_is_native=1&__clerk_api_version=2025-04-10",
      "https://ABC-12.Clerk.Accounts.DEV/v1/client?_is_native=1",
      "https://" + kHost + ":443/v1/client?_is_native=1",
      "https://" + kHost + "/v1/client?_is_native=1#fragment-stays-here",
  };
  for (const auto& url : allowed) {
    server_->reset();
    auto reply = clerk_fapi(get(url), config());
    ASSERT_TRUE(reply.ok()) << url << ": " << reply.error();
    // A 401 is counted as an answered request, so reply.ok() holds.
    EXPECT_EQ(reply->status, 401) << url;  // the stand-in asks for its token: answered, not an error
    const Json log = server_->requests();
    ASSERT_EQ(log.size(), 1u) << url;
    // The logged path keeps the query but loses the fragment, whatever the case of the URL's host
    // or an explicit ":443".
    EXPECT_EQ(log[0]["path"], "/v1/client?_is_native=1" + std::string(url.find("api_version") != std::string::npos
                                                                       ? "&__clerk_api_version=2025-04-10"
                                                                       : ""));
    // Exactly one Host header is sent, the lower-case kHost, even for a mixed-case URL.
    EXPECT_EQ(logged_values(log[0], "host"), std::vector<std::string>{kHost});
  }

  // A refusal names the host as parsed, or "?" when the URL has none, as for mailto; a URL that
  // does not parse gets an "invalid URL" message instead. Refused here: plain http, another port,
  // paths outside "/v1/" (compared with case), sub-domains, other instances, look-alike hosts, a
  // user part and a bare address.
  const std::pair<std::string, std::string> refused[] = {
      {"http://" + kHost + "/v1/client", "refusing to forward to " + kHost},
      {"https://" + kHost + ":8443/v1/client", "refusing to forward to " + kHost},
      {"https://" + kHost + "/v2/client", "refusing to forward to " + kHost},
      {"https://" + kHost + "/v1", "refusing to forward to " + kHost},
      {"https://" + kHost + "/V1/client", "refusing to forward to " + kHost},
      {"https://x." + kHost + "/v1/client", "refusing to forward to x." + kHost},
      // Another instance of the provider would receive the user's token.
      {"https://" + kOtherInstance + "/v1/client", "refusing to forward to " + kOtherInstance},
      {"https://clerk.accounts.dev/v1/client", "refusing to forward to clerk.accounts.dev"},
      {"https://" + kHost + ".evil.test/v1/client", "refusing to forward to " + kHost + ".evil.test"},
      {"https://user:secret@" + kHost + "/v1/client", "refusing to forward to " + kHost},
      {"https://127.0.0.1/v1/client", "refusing to forward to 127.0.0.1"},
      {"mailto:someone@" + kHost, "refusing to forward to ?"},
      {"/v1/client", "invalid URL: relative URL without a base"},
      {"https://exa mple.com/v1/", "invalid URL: the URL does not parse"},
  };
  // A single reset before the loop, so the count after it covers every refused URL.
  server_->reset();
  for (const auto& [url, message] : refused) {
    auto reply = clerk_fapi(get(url), config());
    // A forwarded reply is shown as "forwarded", so the mismatch appears in the failure message.
    EXPECT_EQ(reply.ok() ? "forwarded" : reply.error(), message) << url;
  }
  EXPECT_EQ(server_->requests().size(), 0u);  // nothing left the relay

  // A build without a publishable key relays nothing.
  ClerkConfig unconfigured = config();
  // With no publishable key there is no allowed host, so even this instance's own URL is refused
  // with the same message.
  unconfigured.publishable_key.clear();
  EXPECT_EQ(clerk_fapi(get("https://" + kHost + "/v1/client"), unconfigured).error(), "refusing to forward to " + kHost);
  // The built-in suffix is 19 characters long, the length of kSuffix.
  EXPECT_EQ(built_in_clerk_config().host_suffix.size(), 19u);
}

TEST_F(ClerkRelay, MethodIsUpperCasedAndChecked) {
  const std::string url = "https://" + kHost + "/v1/client";
  // A lower-case method is upper-cased before it is sent.
  ASSERT_TRUE(clerk_fapi(FapiRequest{"get", url, {}, std::nullopt}, config()).ok());
  EXPECT_EQ(server_->requests()[0]["method"], "GET");
  server_->reset();
  // Empty methods and methods holding a space are refused before any connection is made.
  EXPECT_EQ(clerk_fapi(FapiRequest{"", url, {}, std::nullopt}, config()).error(), "invalid method");
  EXPECT_EQ(clerk_fapi(FapiRequest{"GE T", url, {}, std::nullopt}, config()).error(), "invalid method");
  // The URL is judged first.
  EXPECT_EQ(clerk_fapi(FapiRequest{"", "http://" + kHost + "/v1/client", {}, std::nullopt}, config()).error(),
            "refusing to forward to " + kHost);
  EXPECT_EQ(server_->requests().size(), 0u);
}

TEST_F(ClerkRelay, ContextAndConnectionHeadersAreNotPassedOn) {
  const std::string url = "https://" + kHost + "/v1/client/sessions";
  FapiRequest request{"POST", url,
                      {{"Cookie", "session=1"},
                       {"ORIGIN", "app://localhost"},
                       {"Host", "evil.test"},
                       {"Referer", "app://localhost/index.html"},
                       {"Content-Length", "999"},
                       {"Transfer-Encoding", "chunked"},
                       {"Connection", "close, x-secret"},
                       {"Upgrade", "websocket"},
                       {"TE", "trailers"},
                       {"Trailer", "x-checksum"},
                       {"Keep-Alive", "timeout=5"},
                       {"Proxy-Authorization", "Basic abc"},
                       {"proxy-connection", "keep-alive"},
                       {"Authorization", "Bearer token.value"},
                       {"X-Two", "first"},
                       {"x-two", "second"},
                       {"Content-Type", "application/x-www-form-urlencoded"}},
                      std::string("identifier=a%40b.c&strategy=password")};
  // The request is accepted; the checks below read what the server received.
  ASSERT_TRUE(clerk_fapi(request, config()).ok());
  const Json log = server_->requests();
  ASSERT_EQ(log.size(), 1u);
  const Json& sent = log[0];
  // Headers that carry the app's own context or govern one connection are dropped, whatever the
  // case they were given in.
  for (const char* gone : {"cookie", "origin", "referer", "transfer-encoding", "connection", "upgrade", "te", "trailer",
                           "keep-alive", "proxy-authorization", "proxy-connection"})
    EXPECT_TRUE(logged_values(sent, gone).empty()) << gone;
  // The caller's "Host: evil.test" is replaced by the URL's host.
  EXPECT_EQ(logged_values(sent, "host"), std::vector<std::string>{kHost});
  // The caller's 999 is not passed on: the length sent is the body's own, 36 bytes for
  // "identifier=a%40b.c&strategy=password".
  EXPECT_EQ(logged_values(sent, "content-length"), std::vector<std::string>{"36"});
  EXPECT_EQ(logged_values(sent, "authorization"), std::vector<std::string>{"Bearer token.value"});
  // Both values of the repeated name are kept in order under the lower-cased name.
  EXPECT_EQ(logged_values(sent, "x-two"), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(logged_values(sent, "content-type"), std::vector<std::string>{"application/x-www-form-urlencoded"});
  EXPECT_EQ(logged_values(sent, "accept"), std::vector<std::string>{"*/*"});
  EXPECT_EQ(sent["body"], "identifier=a%40b.c&strategy=password");

  // A value that would start a new header line spoils the request before anything is sent.
  server_->reset();
  // The CR LF in the value makes the send fail locally, so it surfaces as a network error and the
  // server logs nothing.
  auto spoiled = clerk_fapi(FapiRequest{"GET", url, {{"X-Bad", "a\r\nX-Injected: 1"}}, std::nullopt}, config());
  ASSERT_FALSE(spoiled.ok());
  EXPECT_EQ(spoiled.error().rfind("network error: ", 0), 0u) << spoiled.error();
  EXPECT_EQ(server_->requests().size(), 0u);
}

TEST_F(ClerkRelay, BodyIsSentOnlyWhenGiven) {
  const std::string url = "https://" + kHost + "/v1/client";
  ASSERT_TRUE(clerk_fapi(FapiRequest{"GET", url, {}, std::nullopt}, config()).ok());
  ASSERT_TRUE(clerk_fapi(FapiRequest{"POST", url, {}, std::string()}, config()).ok());
  ASSERT_TRUE(clerk_fapi(FapiRequest{"DELETE", url, {}, std::string("{\"x\":\"\xC3\xA9\"}")}, config()).ok());
  const Json log = server_->requests();
  ASSERT_EQ(log.size(), 3u);
  // Without a body no Content-Length is sent; an empty string still sends "0", and the relay adds
  // no Content-Type of its own.
  EXPECT_TRUE(logged_values(log[0], "content-length").empty());
  EXPECT_EQ(logged_values(log[1], "content-length"), std::vector<std::string>{"0"});
  EXPECT_EQ(log[1]["body"], "");
  EXPECT_TRUE(logged_values(log[1], "content-type").empty());  // none added
  EXPECT_EQ(log[2]["method"], "DELETE");
  // Non-ASCII body bytes reach the server unchanged.
  EXPECT_EQ(log[2]["body"], "{\"x\":\"\xC3\xA9\"}");
}

TEST_F(ClerkRelay, RepliesAreAnsweredAsTheyCame) {
  const std::string base = "https://" + kHost;
  server_->script({{"path", "/v1/redirect"}, {"status", 302}, {"body", ""},
                   {"headers", {{"Location", "https://accounts.example.com/sign-in"}}}});
  server_->script({{"path", "/v1/me"}, {"status", 401}, {"json", {{"errors", Json::array()}}}});
  // Names repeated out of order, one value with a non-ASCII byte, a body that is not UTF-8.
  server_->script({{"path", "/v1/mixed"},
                   {"status", 200},
                   {"body_base64", base64_encode("ok \xFF\xFE end")},
                   {"header_list", Json::parse(R"([["X-A","1"],["X-Latin","caf\u00e9"],["X-A","2"],)"
                                               R"(["Authorization","Bearer next"],["X-Tab","a\tb"]])")}});

  auto redirect = clerk_fapi(get(base + "/v1/redirect"), config());
  ASSERT_TRUE(redirect.ok()) << redirect.error();
  EXPECT_EQ(redirect->status, 302);
  // Reply header names come back lower-cased.
  EXPECT_NE(std::find(redirect->headers.begin(), redirect->headers.end(),
                      HeaderPair{"location", "https://accounts.example.com/sign-in"}),
            redirect->headers.end());
  // The 302 is returned as it came and not followed: the server saw one request only.
  EXPECT_EQ(server_->requests().size(), 1u);  // not followed

  auto unauthorized = clerk_fapi(get(base + "/v1/me"), config());
  ASSERT_TRUE(unauthorized.ok());
  EXPECT_EQ(unauthorized->status, 401);
  // The 401's body is relayed as the server wrote it.
  EXPECT_EQ(unauthorized->body, "{\"errors\": []}");

  auto mixed = clerk_fapi(get(base + "/v1/mixed"), config());
  ASSERT_TRUE(mixed.ok());
  std::vector<HeaderPair> ours;
  for (const auto& h : mixed->headers)
    if (h.first.rfind("x-", 0) == 0 || h.first == "authorization") ours.push_back(h);
  // Repeated names keep their order and values, the provider's Authorization header is passed
  // back, and a tab in a value survives; the X-Latin header, whose value holds a non-ASCII byte,
  // is absent from the reply.
  EXPECT_EQ(ours, (std::vector<HeaderPair>{{"x-a", "1"}, {"x-a", "2"}, {"authorization", "Bearer next"}, {"x-tab", "a\tb"}}));
  // Each invalid byte of the body, 0xFF and 0xFE, becomes one UTF-8 replacement character, EF BF
  // BD.
  EXPECT_EQ(mixed->body, "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
}

TEST_F(ClerkRelay, SlowProviderAndUntrustedCertificateAreNetworkErrors) {
  // The server never answers this path.
  server_->script({{"path", "/v1/slow"}, {"action", "hang"}});
  ClerkConfig quick = config();
  quick.timeout = std::chrono::milliseconds(700);
  auto slow = clerk_fapi(get("https://" + kHost + "/v1/slow"), quick);
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error().rfind("network error: ", 0), 0u) << slow.error();
  // Matched on "imeout" so that either capitalisation of "timeout" in the message passes.
  EXPECT_NE(slow.error().find("imeout"), std::string::npos) << slow.error();

  ClerkConfig untrusting = config();
  // Without the test authority the certificate cannot be verified, which is also reported as a
  // network error.
  untrusting.extra_ca_file.clear();
  auto untrusted = clerk_fapi(get("https://" + kHost + "/v1/client"), untrusting);
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(untrusted.error().rfind("network error: ", 0), 0u) << untrusted.error();
}

TEST_F(ClerkRelay, CommandDecodesItsRequestAndAnswersTheRecord) {
  TestApp t;
  // The command reads the process-wide configuration, so this test installs its own and puts the
  // built-in one back at the end.
  set_clerk_config(config());
  server_->script({{"path", "/v1/environment?_is_native=1"}, {"status", 200}, {"body", "{\"ok\":true}"},
                   {"header_list", Json::parse(R"([["Content-Type","application/json"]])")}});
  // Object form: the method may be lower case, headers are an array of [name, value] pairs, and an
  // empty header value is accepted.
  const Json request = {{"request",
                         {{"method", "get"},
                          {"url", "https://" + kHost + "/v1/environment?_is_native=1"},
                          {"headers", Json::parse(R"([["authorization",""]])")}}}};
  auto reply = call(t.app, "clerk_fapi", to_json_text(request));
  ASSERT_TRUE(reply.ok) << reply.body;
  // The reply's JSON text puts status before headers.
  EXPECT_EQ(reply.body.rfind("{\"status\":200,\"headers\":[", 0), 0u) << reply.body;
  const Json answer = value_of(reply);
  EXPECT_EQ(answer["body"], "{\"ok\":true}");
  EXPECT_NE(std::find(answer["headers"].begin(), answer["headers"].end(), Json::parse(R"(["content-type","application/json"])")),
            answer["headers"].end());
  // The array form, with a null body.
  const std::string array_form = R"({"request":["GET","https://)" + kHost + R"(/v1/environment",[],null]})";
  EXPECT_TRUE(call(t.app, "clerk_fapi", array_form).ok);

  const std::string prefix = "invalid args `request` for command `clerk_fapi`: ";
  // Decoding errors name `request` and the command in the prefix: headers must be a sequence of
  // pairs of strings, and the array form needs exactly four elements.
  const std::pair<std::string, std::string> errors[] = {
      {R"({})", "command clerk_fapi missing required key request"},
      {R"({"request":"GET"})", "invalid type: string \"GET\", expected struct FapiRequest"},
      {R"({"request":{}})", "missing field `method`"},
      {R"({"request":{"method":"GET"}})", "missing field `url`"},
      {R"({"request":{"method":5,"url":"x"}})", "invalid type: integer `5`, expected a string"},
      {R"({"request":{"method":"GET","url":"x","body":5}})", "invalid type: integer `5`, expected a string"},
      {R"({"request":{"method":"GET","url":"x","headers":{"a":"b"}}})", "invalid type: map, expected a sequence"},
      {R"({"request":{"method":"GET","url":"x","headers":[["a"]]}})", "invalid length 1, expected a tuple of size 2"},
      {R"({"request":{"method":"GET","url":"x","headers":[["a","b","c"]]}})", "invalid length 3, expected fewer elements in array"},
      {R"({"request":{"method":"GET","url":"x","headers":[["a",1]]}})", "invalid type: integer `1`, expected a string"},
      {R"({"request":["GET","x",[]]})", "invalid length 3, expected struct FapiRequest with 4 elements"},
      {R"({"request":["GET","x",[],null,1]})", "invalid length 5, expected fewer elements in array"},
  };
  for (const auto& [args, detail] : errors) EXPECT_EQ(error_of(call(t.app, "clerk_fapi", args)), prefix + detail) << args;
  // A request that decodes but names another instance fails with the relay's own message, without
  // the argument prefix.
  EXPECT_EQ(error_of(call(t.app, "clerk_fapi", R"({"request":{"method":"GET","url":"https://)" + kOtherInstance + R"(/v1/x"}})")),
            "refusing to forward to " + kOtherInstance);
  // Restores the built-in configuration for the tests that follow.
  set_clerk_config(built_in_clerk_config());
}

}  // namespace
}  // namespace vellora::test
