// Fuzz target: the replies of the compile-and-storage server. A server in this process answers
// every request with the replies of the input, in turn; one server command runs through the
// dispatcher against it, with a small project open and linked. Everything the command writes
// (pulled and downloaded files, the PDF and SyncTeX data of a remote compilation, the link
// file) lands in the work folder of the input.
//
// What a pull or a download may change is checked: files only inside the project or the
// downloads folder, whole or not at all: nothing when the command failed (an unsafe path,
// content that is not base64, paths that cannot all be written, a reply of the wrong shape) or
// when a pull found a file changed here; nothing of the commands' own left behind either way.
// A comparison with the cloud copy by content changes the link file at most, and moves the link
// only to a copy that holds, each path once, exactly the project's files or exactly what the
// project's earlier, unanswered upload carried.
//
// A first upload tried again (cloud_push_first: the project unlinked, with a first upload under
// kFirstId that got no answer) links the project to that id only when the server's copy under it
// is the project's own, as it is now or as that upload sent it, and otherwise to a new id; it
// changes no project file.
//
// Input: the command's name on the first line (server_health, cloud_list, cloud_delete,
// cloud_push, cloud_push_force, cloud_push_first, cloud_pull_current, cloud_match_current,
// cloud_download, remote_compile), then
// replies, each a line "@@reply <status> [one header line]" and the body up to the next one.
// The last reply answers every further request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json.h"
#include "commands/cloud_connection.h"
#include "commands/cloud_files.h"
#include "commands/cloud_sent.h"
#include "fuzz_support.h"
#include "modules/base64.h"
#include "modules/scope.h"
#include "platform/file_clock.h"

using namespace vellora;
namespace fs = std::filesystem;

namespace {

// An HTTP/1.1 server on a free local port that answers each connection with the next scripted
// reply and closes it.
class ScriptedServer {
 public:
  ScriptedServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      fuzz::finding("cannot start the stand-in server");
    port_ = ntohs(address.sin_port);
    std::thread([this] { serve(); }).detach();
  }

  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void script(std::vector<std::string> replies) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
    next_ = 0;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> replies_;
  size_t next_ = 0;

  void serve() {
    for (;;) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      answer(connection);
      ::close(connection);
    }
  }

  void answer(int connection) {
    timeval limit{5, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string request;
    char buffer[65536];
    size_t head_end = std::string::npos;
    size_t body_length = 0;
    for (;;) {
      if (head_end == std::string::npos && (head_end = request.find("\r\n\r\n")) != std::string::npos) {
        head_end += 4;
        body_length = content_length(request.substr(0, head_end));
      }
      if (head_end != std::string::npos && request.size() >= head_end + body_length) break;
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      request.append(buffer, static_cast<size_t>(got));
    }
    std::string reply;
    {
      std::lock_guard lock(mutex_);
      if (replies_.empty()) reply = "HTTP/1.1 500 Nothing\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      else reply = replies_[std::min(next_++, replies_.size() - 1)];
    }
    for (size_t sent = 0; sent < reply.size();) {
      const ssize_t n = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  static size_t content_length(const std::string& head) {
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
      static constexpr std::string_view kName = "content-length:";
      if (head.size() < at + 2 + kName.size()) break;
      bool match = true;
      for (size_t i = 0; i < kName.size() && match; ++i)
        match = static_cast<char>(std::tolower(static_cast<unsigned char>(head[at + 2 + i]))) == kName[i];
      if (match) return std::strtoull(head.c_str() + at + 2 + kName.size(), nullptr, 10);
    }
    return 0;
  }
};

std::string http_reply(std::string_view head, std::string_view body) {
  const size_t space = head.find(' ');
  const std::string_view status = head.substr(0, space);
  std::string reply = "HTTP/1.1 " + std::string(status.empty() ? "200" : status) + " Fuzz\r\n";
  if (space != std::string_view::npos) reply += std::string(head.substr(space + 1)) + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  reply += body;
  return reply;
}

constexpr std::string_view kMainText = "\\documentclass{article}\n\\begin{document}\n\\input{chapters/one}\n\\end{document}\n";
constexpr std::string_view kChapterText = "One.\n";
// What an upload sent before the chapter's last save carried in it; its answer never came.
constexpr std::string_view kChapterSentText = "One, as sent.\n";

// The open project: two sources, and the link to server project "p1", with an upload of an
// earlier version of the chapter sent from it whose answer never came.
fs::path open_linked_project(const fs::path& work) {
  const fs::path project = work / "project";
  fuzz::write_bytes(project / "main.tex", std::string(kMainText));
  fuzz::write_bytes(project / "chapters" / "one.tex", std::string(kChapterText));
  // Synced once its files were written: a pull takes the cloud copy over them.
  const CloudLink link{"p1", 1, platform::file_clock_boundary_millis()};
  if (!write_cloud_link(project, link)) fuzz::finding("cannot write the link file");
  remember_sent_upload(project, SentFrom::linked(link),
                       {{"chapters/one.tex", base64_encode(kChapterSentText)}, {"main.tex", base64_encode(kMainText)}},
                       link.synced_at);
  if (!set_root(fuzz::app_state().scope, project.string())) fuzz::finding("cannot open the project");
  return project;
}

// The id of an unanswered first upload of the project (cloud_push_first).
constexpr std::string_view kFirstId = "0f8b7e52-4d1a-4c3e-9f00-5a5a5a5a5a5a";

// The same project before its first upload: no link, and a first upload under kFirstId, of the
// earlier version of the chapter, whose answer never came.
void make_it_unlinked(const fs::path& project) {
  fs::remove(project / kCloudLinkFileName);
  forget_sent_uploads(project);
  remember_sent_upload(project, SentFrom::first(std::string(kFirstId)),
                       {{"chapters/one.tex", base64_encode(kChapterSentText)}, {"main.tex", base64_encode(kMainText)}},
                       platform::file_clock_boundary_millis());
}

// Every entry below `root` with its content ("(folder)" for a folder, "(other)" for anything else).
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const auto status = it->symlink_status(ec);
    std::string content = fs::is_directory(status) ? "(folder)" : "(other)";
    if (fs::is_regular_file(status)) {
      std::ifstream in(it->path(), std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    tree[it->path().lexically_relative(root).string()] = std::move(content);
  }
  return tree;
}

// Whether a pull answered that a file changed here, which writes nothing either.
bool stopped_by_a_change(const Reply& reply) {
  if (!reply.ok) return false;
  auto parsed = parse_json(reply.body);
  return parsed && parsed->value.is_object() && parsed->value.contains("changed");
}

// A pull or a download changed only what it may.
void check_changes(const fs::path& work, const std::map<std::string, std::string>& before, const Reply& reply) {
  const auto after = tree_of(work);
  if ((!reply.ok || stopped_by_a_change(reply)) && after != before) fuzz::finding("a failed command changed files: " + reply.body);
  for (const auto& [path, content] : after) {
    for (const auto& part : fs::path(path))
      if (part.string().starts_with(".vellora") && part != kCloudLinkFileName && part != kSentUploadsFileName)
        fuzz::finding("left behind: " + path);
    auto was = before.find(path);
    if (was != before.end() && was->second == content) continue;
    if (!path.starts_with("project/") && !path.starts_with("downloads/")) fuzz::finding("written outside the folder: " + path);
  }
}

// The files of a server reply by path, each part of a path split at "/" or "\\" with empty and
// "." parts dropped; none when the list is unreadable or names a path twice.
std::optional<std::map<std::string, std::string>> reply_files(const std::string& reply_body) {
  auto parsed = parse_json(reply_body);
  if (!parsed) return std::nullopt;
  auto files = decode_wire_files(files_member(parsed->value), parsed->repeated);
  if (!files) return std::nullopt;
  std::map<std::string, std::string> by_path;
  for (const auto& file : *files) {
    std::string path, part;
    for (char c : file.path + "/") {
      if (c != '/' && c != '\\') {
        part += c;
        continue;
      }
      if (!part.empty() && part != ".") path += (path.empty() ? "" : "/") + part;
      part.clear();
    }
    auto bytes = base64_decode(file.content);
    if (!bytes || !by_path.emplace(path, *bytes).second) return std::nullopt;
  }
  return by_path;
}

// Whether a server reply's files are the project's, as it is now or as its unanswered upload
// sent it.
bool holds_the_projects_files(const std::string& reply_body) {
  const auto cloud = reply_files(reply_body);
  const std::map<std::string, std::string> now{{"main.tex", std::string(kMainText)},
                                               {"chapters/one.tex", std::string(kChapterText)}};
  const std::map<std::string, std::string> sent{{"main.tex", std::string(kMainText)},
                                                {"chapters/one.tex", std::string(kChapterSentText)}};
  return cloud && (*cloud == now || *cloud == sent);
}

// After a comparison with the cloud copy (the first reply): a link that moved took a copy that
// is the project's, as it is now or as its unanswered upload sent it.
void check_link_taken(const fs::path& project, const std::string& first_reply) {
  const auto link = read_cloud_link(project);
  if (!link) fuzz::finding("the comparison lost the link");
  if (link->updated_at == 1) return;
  if (!holds_the_projects_files(first_reply)) fuzz::finding("the link took a copy that is not the project's");
}

// After a first upload tried again: the project is linked to the earlier upload's id only when
// the server's copy under it (the second reply, after the list) was the project's own or the list
// did not hold it, else to a new id; its own files are as they were.
void check_first_upload(const fs::path& project, const std::vector<std::string>& bodies, const Reply& reply,
                        std::map<std::string, std::string> before) {
  auto after = tree_of(project);
  for (const char* ours : {kCloudLinkFileName, kSentUploadsFileName}) {
    before.erase(ours);
    after.erase(ours);
  }
  if (after != before) fuzz::finding("a first upload changed the project's files");
  const auto link = read_cloud_link(project);
  if (!link) return;
  if (!reply.ok) fuzz::finding("a failed first upload linked the project");
  if (link->id != kFirstId) {
    if (link->id.size() != 36) fuzz::finding("linked to an id of another form: " + link->id);
    return;
  }
  // Listed as the program reads the list: an item whose "id" is that id.
  bool listed = false;
  if (!bodies.empty()) {
    const auto list = parse_json(bodies[0]);
    if (list && list->value.is_array())
      for (const auto& item : list->value)
        listed = listed || (item.is_object() && item.contains("id") && item["id"] == Json(std::string(kFirstId)));
  }
  if (listed && (bodies.size() < 2 || !holds_the_projects_files(bodies[1])))
    fuzz::finding("linked to a copy under the earlier upload's id that is not the project's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScriptedServer* server = [] {
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
      ::unsetenv(name);
    CloudClientSettings settings;
    settings.total_timeout = std::chrono::seconds(20);
    settings.connect_timeout = std::chrono::seconds(5);
    set_cloud_client_settings_for_tests(settings);
    return new ScriptedServer();
  }();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto [command, rest] = fuzz::first_line(input);
  std::vector<std::string> replies;
  std::vector<std::string> bodies;
  for (const auto& reply : fuzz::sections(rest, "@@reply")) {
    bodies.emplace_back(reply.body);
    replies.push_back(http_reply(reply.head, reply.body));
  }
  const std::string first_body = bodies.empty() ? std::string() : bodies[0];
  server->script(std::move(replies));

  const fs::path work = fuzz::fresh_work_folder();
  const fs::path project = open_linked_project(work);
  fs::create_directories(work / "downloads");
  const Json auth = {{"url", server->address()}, {"token", "fuzz-token"}};
  if (command == "server_health") fuzz::call("server_health", to_json_text(Json{{"url", server->address()}}));
  else if (command == "cloud_list") fuzz::call("cloud_list", to_json_text(Json{{"auth", auth}}));
  else if (command == "cloud_delete") fuzz::call("cloud_delete", to_json_text(Json{{"auth", auth}, {"id", "p1"}}));
  else if (command == "cloud_push" || command == "cloud_push_force")
    fuzz::call("cloud_push", to_json_text(Json{{"auth", auth}, {"name", "Fuzz"}, {"mainFile", "main.tex"},
                                                 {"force", command == "cloud_push_force"}}));
  else if (command == "cloud_push_first") {
    make_it_unlinked(project);
    const auto before = tree_of(project);
    const Reply pushed = fuzz::call("cloud_push", to_json_text(Json{{"auth", auth}, {"name", "Fuzz"}, {"force", false}}));
    check_first_upload(project, bodies, pushed, before);
  } else if (command == "cloud_pull_current") {
    const auto before = tree_of(work);
    check_changes(work, before, fuzz::call("cloud_pull_current", to_json_text(Json{{"auth", auth}})));
  } else if (command == "cloud_match_current") {
    auto before = tree_of(work);
    fuzz::call("cloud_match_current", to_json_text(Json{{"auth", auth}}));
    auto after = tree_of(work);
    for (const char* ours : {kCloudLinkFileName, kSentUploadsFileName}) {
      before.erase("project/" + std::string(ours));
      after.erase("project/" + std::string(ours));
    }
    if (after != before) fuzz::finding("a comparison with the cloud copy changed files");
    check_link_taken(project, first_body);
  } else if (command == "cloud_download") {
    const auto before = tree_of(work);
    check_changes(work, before,
                  fuzz::call("cloud_download",
                             to_json_text(Json{{"auth", auth}, {"id", "p1"}, {"parentDir", (work / "downloads").string()}})));
  }
  else if (command == "remote_compile")
    fuzz::call("remote_compile", to_json_text(Json{{"auth", auth}, {"sourcePath", "main.tex"}, {"engine", "pdflatex"}}));
  return 0;
}
