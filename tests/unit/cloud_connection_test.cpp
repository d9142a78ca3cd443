// The server connection layer's URL rule, redirects and messages, through the commands that use
// it, against the stand-in server over real sockets.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "commands/cloud_connection.h"
#include "server/stand_in.h"
#include "support/test_app.h"

namespace vellora {
namespace {

using namespace std::chrono_literals;
using test::call;
using test::error_of;
using test::StandIn;
using test::value_of;

// Binds a TCP socket on loopback with port zero so the system picks a free port, reads that port
// back with getsockname, then closes the socket, leaving a port on which nothing listens and
// connections are refused.
int free_closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The default token "tok" is what later tests expect to see as "Bearer tok" in the logged request
// headers.
std::string auth_json(const std::string& url, const std::string& token = "tok") {
  return to_json_text(Json{{"url", url}, {"token", token}});
}

class CloudConnection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certs_ = new test::TempDir();
    ASSERT_TRUE(test::make_test_certificates(certs_->path()));
    server_ = new StandIn(certs_->path());
    CloudClientSettings settings;
    // Timeouts are cut to a few seconds so a test that meets a dead or silent server ends quickly.
    settings.total_timeout = 3s;
    settings.reply_timeout = 3s;
    settings.check_timeout = 3s;
    settings.connect_timeout = 2s;
    settings.extra_ca_file = (certs_->path() / "ca.pem").string();
    set_cloud_client_settings_for_tests(settings);
  }
  static void TearDownTestSuite() {
    // The server goes before the certificate directory it was built from, and the defaults are
    // restored last so later suites see the usual settings.
    delete server_;
    delete certs_;
    set_cloud_client_settings_for_tests(CloudClientSettings{});
  }
  void SetUp() override { server_->reset(); }

  std::string health_error(const std::string& address) {
    // Sends server_health with only an address and no token, returning the error text.
    return error_of(call(app_.app, "server_health", to_json_text(Json{{"url", address}})));
  }
  Reply list(const std::string& address, const std::string& token = "tok") {
    // Wraps the auth object as {"auth":{...}}, the argument shape cloud_list takes.
    return call(app_.app, "cloud_list", "{\"auth\":" + auth_json(address, token) + "}");
  }
  void script(Json rule) { server_->script(rule); }

  // Static because SetUpTestSuite and TearDownTestSuite are static; raw pointers so their lifetime
  // spans all tests of the suite.
  static test::TempDir* certs_;
  static StandIn* server_;
  test::TestApp app_;
};
test::TempDir* CloudConnection::certs_ = nullptr;
StandIn* CloudConnection::server_ = nullptr;

TEST_F(CloudConnection, BuildsTheRequestUrlFromTheTypedAddress) {
  // The leading space, trailing slashes and trailing space are all dropped, so the request goes to
  // /v1/health on the bare origin.
  auto health = value_of(call(app_.app, "server_health", to_json_text(Json{{"url", " " + server_->url() + "/// "}})));
  EXPECT_EQ(health["version"], "1.0");
  // A path prefix in the address is kept.
  script({{"path", "/api/v1/health"}, {"json", {{"ok", true}}}});
  EXPECT_EQ(value_of(call(app_.app, "server_health", to_json_text(Json{{"url", server_->url() + "/api"}})))["ok"], true);
  // The id goes into the path unescaped; the URL rules resolve it.
  (void)call(app_.app, "cloud_delete", "{\"auth\":" + auth_json(server_->url()) + ",\"id\":\"a/../b\"}");
  Json log = server_->requests();
  // Three requests: the plain health check, the prefixed one and the delete.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["path"], "/v1/health");
  EXPECT_EQ(log[1]["path"], "/api/v1/health");
  // "a/../b" appended after /v1/projects/ resolves to /v1/projects/b, so the dot segment removes
  // "a".
  EXPECT_EQ(log[2]["path"], "/v1/projects/b");
  EXPECT_EQ(log[2]["method"], "DELETE");
}

TEST_F(CloudConnection, RefusesAddressesThatAreNotHttpServers) {
  // An address without a scheme gets the hint about the expected form; a bare word or an empty
  // address gets only the quoted text.
  EXPECT_EQ(health_error("host:8080"), "Invalid server address 'host:8080' (expected http://host:port)");
  EXPECT_EQ(health_error("host"), "Invalid server address 'host'");
  EXPECT_EQ(health_error(""), "Invalid server address ''");
  // Blank input is trimmed before it is quoted, so it reads the same as the empty address.
  EXPECT_EQ(health_error("  "), "Invalid server address ''");
  // The quoted address has its trailing slash removed, but the scheme keeps its case.
  EXPECT_EQ(health_error("FTP://host/"), "Invalid server address 'FTP://host' (expected http://host:port)");
  EXPECT_EQ(health_error("http://a b/"), "Invalid server address 'http://a b'");
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(CloudConnection, NamesTheOriginOfAnUnreachableServer) {
  // The port comes from free_closed_port, so the connection is refused rather than left waiting.
  const std::string port = std::to_string(free_closed_port());
  EXPECT_EQ(health_error("http://127.0.0.1:" + port),
            "Cannot reach the server at http://127.0.0.1:" + port + ". Is it running, and is the address right?");
  // The message names the origin in normal form: scheme and host lowercased, the default port 443
  // and the trailing slash left out.
  EXPECT_EQ(health_error("HTTPS://LOCALHOST:443/"),
            "Cannot reach the server at https://localhost. Is it running, and is the address right?");
}

// A server that accepts and stays silent is told apart from one that is not there, within the
// limit of the call's kind: the connection test's few seconds, a list's half minute, a whole
// project's four minutes. A reply cut off after its head is a network error.
TEST_F(CloudConnection, ASilentServerDidNotAnswerWithinTheLimitOfTheCallsKind) {
  // A copy of the current settings with short timeouts; the expected messages show each kind's
  // limit in tenths of a second: 400 ms as 0.4, 700 ms as 0.7, 1500 ms as 1.5.
  CloudClientSettings quick = cloud_client_settings();
  quick.check_timeout = 400ms;
  quick.reply_timeout = 700ms;
  quick.total_timeout = 1500ms;
  set_cloud_client_settings_for_tests(quick);
  const std::string silent = "The server at " + server_->url() + " did not answer within ";
  const std::string advice = ". It may be busy or stuck; try again later.";
  struct Case {
    const char* path;
    std::string command, args, limit;
  };
  const std::string auth = "\"auth\":" + auth_json(server_->url());
  const Case cases[] = {
      {"/v1/health", "server_health", to_json_text(Json{{"url", server_->url()}}), "0.4 seconds"},
      {"/v1/projects", "cloud_list", "{" + auth + "}", "0.7 seconds"},
      {"/v1/projects/p1", "cloud_download", "{" + auth + ",\"id\":\"p1\",\"parentDir\":null}", "1.5 seconds"},
  };
  for (const auto& c : cases) {
    script({{"path", c.path}, {"action", "hang"}});
    EXPECT_EQ(error_of(call(app_.app, c.command, c.args)), silent + c.limit + advice) << c.command;
  }

  // The head and a partial body are sent and then nothing more, which is reported as a network
  // error, not as a silent server.
  script({{"path", "/v1/health"}, {"action", "head_then_hang"}, {"body", "{\"a\""}});
  std::string message = health_error(server_->url());
  EXPECT_EQ(message.rfind("Network error: ", 0), 0u) << message;
  // The check timeout is raised back to 3 s before the case where the server closes in the middle
  // of the body; that too must be a network error.
  quick.check_timeout = 3s;
  set_cloud_client_settings_for_tests(quick);
  script({{"path", "/v1/health"}, {"action", "close_mid_body"}, {"body", "{\"a\""}});
  message = health_error(server_->url());
  EXPECT_EQ(message.rfind("Network error: ", 0), 0u) << message;
}

// A server that keeps sending is refused at the size limit of the call's kind, well before its
// time limit, and the message says so; a reply within the limit is read as usual.
TEST_F(CloudConnection, AReplyLargerThanTheCallsKindTakesIsRefused) {
  const CloudClientSettings usual = cloud_client_settings();
  CloudClientSettings small = usual;
  // Timeouts of 20 s leave only the size limit to stop a flooding reply.
  small.check_timeout = small.reply_timeout = small.total_timeout = 20s;
  // The expected texts match limits rounded up to a tenth of a megabyte: 65,536 bytes as 0.1 MB,
  // 131,072 as 0.2 MB, 262,144 as 0.3 MB.
  small.check_reply_limit = 64 << 10;
  small.reply_limit = 128 << 10;
  small.transfer_reply_limit = 256 << 10;
  set_cloud_client_settings_for_tests(small);
  const std::string auth = "\"auth\":" + auth_json(server_->url());
  const std::string refused = "The server at " + server_->url() + " sent a reply larger than ";
  const std::string tail = ", more than this request can carry. It was refused.";
  test::TempDir project;
  test::write_text(project / "main.tex", "x");
  // Gives cloud_push a project root holding one file.
  ASSERT_TRUE(set_root(app_.app.scope, project.path().string()).ok());
  struct Case {
    std::string method, path, command, args, limit;
  };
  // Health uses the check limit, list and delete the reply limit, download and push the transfer
  // limit.
  const Case cases[] = {
      {"GET", "/v1/health", "server_health", to_json_text(Json{{"url", server_->url()}}), "0.1 MB"},
      {"GET", "/v1/projects", "cloud_list", "{" + auth + "}", "0.2 MB"},
      {"DELETE", "/v1/projects/p1", "cloud_delete", "{" + auth + ",\"id\":\"p1\"}", "0.2 MB"},
      {"GET", "/v1/projects/p1", "cloud_download", "{" + auth + ",\"id\":\"p1\",\"parentDir\":null}", "0.3 MB"},
      {"PUT", "", "cloud_push", "{" + auth + ",\"name\":\"T\",\"force\":false}", "0.3 MB"},
  };
  for (const auto& c : cases) {
    Json rule = {{"method", c.method}, {"action", "flood"}};
    // The push case has no path, so its rule matches any PUT.
    if (!c.path.empty()) rule["path"] = c.path;
    script(rule);
    EXPECT_EQ(error_of(call(app_.app, c.command, c.args)), refused + c.limit + tail) << c.command;
  }
  // A declared length past the limit is refused before the body is read.
  script({{"path", "/v1/health"}, {"action", "flood"}, {"declared_length", 1'000'000'000'000}});
  EXPECT_EQ(health_error(server_->url()), refused + "0.1 MB" + tail);
  // Within the limit: a list of a thousand projects (some 100 KB) is read whole.
  Json projects = Json::array();
  for (int i = 0; i < 1000; ++i)
    projects.push_back({{"id", "p" + std::to_string(i)}, {"name", std::string(40, 'n')}, {"updated_at", i},
                        {"file_count", 1}, {"size", 1}});
  script({{"path", "/v1/projects"}, {"json", projects}});
  EXPECT_EQ(value_of(list(server_->url())).size(), 1000u);
  // Restores the settings saved at the start so later tests keep the usual limits.
  set_cloud_client_settings_for_tests(usual);
}

TEST_F(CloudConnection, FollowsOnlyAnUpgradeToHttpsOnTheSameHostAndPath) {
  // Same host and path as the http address, only over TLS, with a query added.
  const std::string target = server_->tls_url() + "/v1/projects?x=1";
  script({{"path", "/v1/projects"}, {"status", 301}, {"headers", {{"Location", target}}}, {"body", ""}});
  script({{"path", "/v1/projects?x=1"}, {"json", Json::array({1, 2})}});
  // The redirect is followed and the body of the https reply is returned.
  EXPECT_EQ(value_of(list(server_->url())), Json::array({1, 2}));
  Json log = server_->requests();
  // The first request is the plain http one; the second is the followed https one.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1]["path"], "/v1/projects?x=1");
  // The repeated request carries the same bearer token as the first.
  EXPECT_EQ(log[1]["headers"]["authorization"], "Bearer tok");  // the same request again
}

TEST_F(CloudConnection, RedirectMessages) {
  // The trailing slash in the typed address appears as typed in every message below.
  const std::string typed = server_->url() + "/";
  struct Case {
    int status;
    Json headers;
    std::string expected;
  };
  // A Location to another host is reported by its origin only; a relative one is resolved against
  // the server and kept with its path; an https Location on another path is given whole; without a
  // Location, with an unparsable one, or with raw non-ASCII bytes in it, the generic message with
  // the status and reason is used, and an unknown code such as 399 reads "<unknown status code>".
  const std::vector<Case> cases = {
      {302, {{"Location", "http://other:8080/v1/health"}},
       "The server address " + typed + " redirects to http://other:8080. Put that address in Settings."},
      {302, {{"Location", "/login"}},
       "The server address " + typed + " redirects to " + server_->url() + "/login. Put that address in Settings."},
      {301, {{"Location", server_->tls_url() + "/elsewhere"}},
       "The server address " + typed + " redirects to " + server_->tls_url() + "/elsewhere. Put that address in Settings."},
      {307, Json::object(),
       "The server at " + typed + " answered with a redirect (307 Temporary Redirect). Check the address in Settings."},
      {399, {{"Location", "http://[bad/"}},
       "The server at " + typed + " answered with a redirect (399 <unknown status code>). Check the address in Settings."},
      {301, {{"Location", "https://127.0.0.1/v1/h\xC3\xA9"}},
       "The server at " + typed + " answered with a redirect (301 Moved Permanently). Check the address in Settings."},
  };
  for (const auto& c : cases) {
    script({{"path", "/v1/health"}, {"status", c.status}, {"headers", c.headers}, {"body", ""}});
    EXPECT_EQ(health_error(typed), c.expected);
  }
}

TEST_F(CloudConnection, HttpsRedirectsAndSecondRedirectsAreNotFollowed) {
  // An https address is never upgraded further, whatever the location.
  script({{"path", "/v1/health"}, {"status", 301}, {"headers", {{"Location", server_->tls_url() + "/v1/health"}}}, {"body", ""}});
  // A redirect from an https address is reported, not followed, and only its origin is named.
  EXPECT_EQ(health_error(server_->tls_url()), "The server address " + server_->tls_url() + " redirects to " +
                                                  server_->tls_url() + ". Put that address in Settings.");
  // Followed once, then redirected again.
  script({{"path", "/v1/health"}, {"times", 2}, {"status", 301},
          {"headers", {{"Location", server_->tls_url() + "/v1/health"}}}, {"body", ""}});
  EXPECT_EQ(health_error(server_->url()),
            "The server at " + server_->url() + " keeps redirecting. Check the address in Settings.");
}

TEST_F(CloudConnection, WordsUnsuccessfulReplies) {
  struct Case {
    int status;
    Json rule;
    std::string expected;
  };
  // A plain text body is appended as it is; a JSON body adds its "error" field only when it is a
  // string, otherwise "request failed"; 401 and 403 get their own opening words.
  const std::vector<Case> cases = {
      {500, {{"body", "Internal Server Error"}}, "Server error 500: Internal Server Error"},
      {404, {{"json", {{"message", "x"}}}}, "Server error 404: request failed"},
      {401, {{"json", {{"error", "expired"}}}}, "Not signed in or session expired: expired"},
      {403, {{"json", {{"error", 5}}}}, "This account may not use the server: request failed"},
      {503, {{"json", "down"}}, "Server error 503: request failed"},
  };
  for (const auto& c : cases) {
    // Copied so the path and status can be added to the shared rule.
    Json rule = c.rule;
    rule["path"] = "/v1/projects";
    rule["status"] = c.status;
    script(rule);
    EXPECT_EQ(error_of(list(server_->url())), c.expected);
  }
  // The health check words them the same way, although it sends no token.
  script({{"path", "/v1/health"}, {"status", 401}, {"json", {{"error", "who"}}}});
  EXPECT_EQ(health_error(server_->url()), "Not signed in or session expired: who");
}

TEST_F(CloudConnection, NonJsonBodiesBecomeAnErrorObject) {
  // An empty 204 body becomes an object with an empty "error" string.
  script({{"path", "/v1/health"}, {"status", 204}, {"body", ""}});
  EXPECT_EQ(call(app_.app, "server_health", to_json_text(Json{{"url", server_->url()}})).body, R"({"error":""})");
  std::string page;
  // Each escape pair is one two-byte character.
  for (int i = 0; i < 300; ++i) page += "\xC3\xA9";  // 300 characters, 600 bytes
  script({{"path", "/v1/health"}, {"body", page}, {"headers", {{"Content-Type", "text/html"}}}});
  Json answer = value_of(call(app_.app, "server_health", to_json_text(Json{{"url", server_->url()}})));
  // Text that is not JSON is wrapped as {"error": text} and cut to 200 characters, here 400 bytes.
  EXPECT_EQ(answer, Json({{"error", page.substr(0, 400)}}));
  // Invalid UTF-8 is replaced, not refused.
  script({{"path", "/v1/health"}, {"body", "\xFF"}});
  answer = value_of(call(app_.app, "server_health", to_json_text(Json{{"url", server_->url()}})));
  EXPECT_EQ(answer, Json({{"error", "\xEF\xBF\xBD"}}));
}

TEST_F(CloudConnection, RepliesNestedTooDeepOrFollowedByBytesAreNotJson) {
  // 100,000 levels of arrays (200 KB); and a value followed by a NUL byte and more.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // 17 bytes of JSON, a NUL and 0xFF make 19 bytes; the error text keeps the NUL and turns 0xFF
  // into three bytes, so 21 bytes, which is size + 2.
  const std::string trailing = std::string(R"({"version":"1.0"})") + '\0' + "\xFF";
  for (const std::string& body : {deep, trailing}) {
    script({{"path", "/v1/health"}, {"body", body}});
    Json answer = value_of(call(app_.app, "server_health", to_json_text(Json{{"url", server_->url()}})));
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["error"].get<std::string>().size(), body == deep ? 200u : trailing.size() + 2)
        << "the text's first 200 characters (U+FFFD for the last byte)";
    script({{"path", "/v1/projects"}, {"body", body}});
    // A list reply that is not JSON becomes the same error object as a health reply.
    EXPECT_EQ(value_of(list(server_->url())), answer);
  }
  // Nesting within the bound is read as it is.
  const std::string fine = std::string(500, '[') + std::string(500, ']');
  script({{"path", "/v1/health"}, {"body", fine}});
  // 500 levels fit within the nesting bound, and the text comes back unchanged.
  EXPECT_EQ(call(app_.app, "server_health", to_json_text(Json{{"url", server_->url()}})).body, fine);
}

TEST_F(CloudConnection, PassesJsonOnCompactWithKeysInByteOrder) {
  // White space is dropped, keys are put in byte order and 1.50 is written as 1.5.
  script({{"path", "/v1/health"}, {"body", "  {\"version\" : \"1.0\",\n \"engines\": [ ], \"n\": 1.50}  "}});
  EXPECT_EQ(call(app_.app, "server_health", to_json_text(Json{{"url", server_->url()}})).body,
            R"({"engines":[],"n":1.5,"version":"1.0"})");
}

// The health check sends no token; a list sends the token trimmed; an empty token still produces
// "Bearer " with nothing after it.
TEST_F(CloudConnection, SendsTheTrimmedBearerTokenOnlyWhereItBelongs) {
  (void)call(app_.app, "server_health", to_json_text(Json{{"url", server_->url()}}));
  (void)list(server_->url(), "  abc \n");
  (void)list(server_->url(), "");
  Json log = server_->requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_FALSE(log[0]["headers"].contains("authorization"));
  EXPECT_EQ(log[1]["headers"]["authorization"], "Bearer abc");
  EXPECT_EQ(log[2]["headers"]["authorization"], "Bearer ");
  // A line feed inside the token is refused before anything is sent.
  std::string message = error_of(list(server_->url(), "ab\ncd"));
  EXPECT_EQ(message.rfind("Network error: ", 0), 0u) << message;
  EXPECT_EQ(server_->requests().size(), 3u);
}

// Auth is read as an object with url and token or as a two-element array in that order; a missing
// field, a wrong type or a missing key each gets its own message naming the argument and the
// command.
TEST_F(CloudConnection, ReadsServerAuthInBothForms) {
  script({{"path", "/v1/projects"}, {"json", Json::array()}});
  EXPECT_TRUE(call(app_.app, "cloud_list", "{\"auth\":[\"" + server_->url() + "\",\"t\"]}").ok);
  EXPECT_EQ(error_of(call(app_.app, "cloud_list", R"({"auth":{"url":"x"}})")),
            "invalid args `auth` for command `cloud_list`: missing field `token`");
  EXPECT_EQ(error_of(call(app_.app, "cloud_list", R"({"auth":"x"})")),
            "invalid args `auth` for command `cloud_list`: invalid type: string \"x\", expected struct ServerAuth");
  EXPECT_EQ(error_of(call(app_.app, "cloud_list", R"({"auth":{"url":1,"token":"t"}})")),
            "invalid args `auth` for command `cloud_list`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(error_of(call(app_.app, "cloud_delete", R"({})")),
            "invalid args `auth` for command `cloud_delete`: command cloud_delete missing required key auth");
  // With auth present, the next missing key, id, is the one reported.
  EXPECT_EQ(error_of(call(app_.app, "cloud_delete", "{\"auth\":" + auth_json("x") + "}")),
            "invalid args `id` for command `cloud_delete`: command cloud_delete missing required key id");
}

// Multi-byte white space at both ends is removed along with ASCII white space; the inner space
// stays, and a two-byte letter followed by a space keeps all its bytes.
TEST(CloudTrim, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_white_space("\xE3\x80\x80\t a b\xC2\xA0\n"), "a b");
  EXPECT_EQ(trim_white_space("\xC2\xA0"), "");
  EXPECT_EQ(trim_white_space("\xC3\xA9 "), "\xC3\xA9");
}

}  // namespace
}  // namespace vellora
