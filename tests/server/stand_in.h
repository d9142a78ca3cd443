/*
 * Runs python3 on the script as a child whose stdin and stdout are pipes. The constructor reads
 * one JSON line from the child's stdout naming its ports, then keeps only the write end of the
 * child's stdin, and closing that end is what stops the server. The control methods POST JSON to
 * /_control/ paths on the plain HTTP port, and requests() reads the server's record back with a
 * GET. Copying is deleted because the destructor closes that pipe and waits for the child, so two
 * copies would do both twice.
 */
#pragma once
// Starts the stand-in server (stand_in_server.py) as a child process on free ports and steers it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/json.h"
#include "modules/http.h"

// Declared so that posix_spawnp can hand this process's environment to the child.
extern char** environ;

namespace vellora::test {

inline std::string stand_in_script() {
  // The script is found in a "server" folder beside the fixtures folder, that is, under the
  // fixtures folder's parent.
  return (std::filesystem::path(VELLORA_TEST_FIXTURES).parent_path() / "server" / "stand_in_server.py").string();
}

// A test certificate authority and a server certificate for 127.0.0.1, localhost and the
// `extra_names` (",DNS:name" each), made with the openssl tool in `dir`. Answers false when
// openssl fails.
inline bool make_test_certificates(const std::filesystem::path& dir, const std::string& extra_names = "") {
  const std::string d = dir.string();
  // With set -e, the first openssl step that fails stops bash with a nonzero status. A self-signed
  // CA signs the server certificate, whose names come from ext.cnf; for example, extra_names
  // ",DNS:a.test" adds a.test after localhost.
  const std::string script =
      "set -e; cd '" + d + "'; "
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Vellora Test CA' "
      "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null; "
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr -subj '/CN=127.0.0.1' 2>/dev/null; "
      "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost" + extra_names + "\\nbasicConstraints=CA:FALSE\\n"
      "extendedKeyUsage=serverAuth\\n' > ext.cnf; "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
      "-extfile ext.cnf 2>/dev/null";
  // std::system gives 0 only when bash exited with 0, so any failed step answers false.
  return std::system(("bash -c \"" + script + "\"").c_str()) == 0;
}

class StandIn {
 public:
  // `tls_dir`: a folder holding server.pem and server.key for the TLS listener, or empty.
  explicit StandIn(const std::filesystem::path& tls_dir = {}) {
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads stdin from in_pipe and writes stdout to out_pipe. The child's copies of the
    // other ends are closed so that its stdin can reach end of input once this process closes the
    // write end.
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::string script = stand_in_script();
    std::vector<std::string> args = {"python3", script};
    if (!tls_dir.empty()) {
      args.insert(args.end(), {"--tls-cert", (tls_dir / "server.pem").string(), "--tls-key",
                               (tls_dir / "server.key").string()});
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    // This write end is the child's only stdin writer left open, and the destructor ends the
    // server by closing it.
    stdin_ = in_pipe[1];
    std::string line;
    char ch;
    while (::read(out_pipe[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out_pipe[0]);
    // The line {"http":40123} gives http_port_ 40123 and leaves https_port_ at 0, as happens when
    // no tls_dir is given.
    auto ports = parse_json(line);
    if (!ports || !ports->value.is_object()) throw std::runtime_error("stand-in server did not start: " + line);
    http_port_ = ports->value["http"].get<int>();
    if (ports->value["https"].is_number()) https_port_ = ports->value["https"].get<int>();
  }
  ~StandIn() {
    ::close(stdin_);  // the server ends when its input closes
    // Polls 100 times, 20 ms apart (about 2 s), then sends SIGKILL and waits so that no zombie is
    // left.
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  int port() const { return http_port_; }
  int tls_port() const { return https_port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(http_port_); }
  std::string tls_url() const { return "https://127.0.0.1:" + std::to_string(https_port_); }

  // The next request matching `rule` ("method", "path") gets the scripted reply.
  void script(const Json& rule) { control("/_control/script", rule); }
  void seed_project(const Json& project) { control("/_control/project", project); }
  void reset() { control("/_control/reset", Json::object()); }
  // Lets go of every held request ("hang" closes it unanswered, "hold" answers it).
  void release() { control("/_control/release", Json::object()); }
  Json requests() {
    http::Request r;
    r.url = url() + "/_control/requests";
    auto outcome = http::send(r);
    auto* response = std::get_if<http::Response>(&outcome);
    // A transport failure gives an empty array rather than failing the test.
    if (!response) return Json::array();
    return parse_json(response->body)->value;
  }

 private:
  void control(const std::string& path, const Json& body) {
    http::Request r;
    r.method = "POST";
    r.url = url() + path;
    r.body = to_json_text(body);
    auto outcome = http::send(r);
    auto* response = std::get_if<http::Response>(&outcome);
    // ASSERT_TRUE here returns only from control() while recording a fatal failure for the running
    // test.
    ASSERT_TRUE(response && response->status == 200) << "stand-in control " << path;
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int http_port_ = 0;
  int https_port_ = 0;
};

}  // namespace vellora::test
