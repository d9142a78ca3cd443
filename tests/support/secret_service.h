#pragma once
// A private session bus with a real Secret Service on it (gnome-keyring, with a fresh keyring
// unlocked at start), in a temporary folder of its own, for tests of the secret store. The bus
// knows no service files, so nothing else is ever started on it; the test points the process at
// it with DBUS_SESSION_BUS_ADDRESS before anything connects to a session bus.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/processes.h"
#include "support/test_app.h"

namespace vellora::test {

class PrivateSecretService {
 public:
  PrivateSecretService() {
    const std::string dir = root_.path().string();
    fs::create_directories(root_.path() / "home");
    fs::create_directories(root_.path() / "run");
    fs::permissions(root_.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    write_text(root_.path() / "bus.conf",
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" + dir + "</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    const std::string start_bus = "dbus-daemon --config-file='" + dir + "/bus.conf' --fork --print-address=1 "
                                  "--print-pid=2 >'" + dir + "/address' 2>'" + dir + "/bus.pid'";
    if (std::system(start_bus.c_str()) != 0) throw std::runtime_error("dbus-daemon did not start");
    address_ = read_text(root_.path() / "address");
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
    bus_pid_ = read_pid(root_.path() / "bus.pid");
    // The keyring daemon forks into the background; its first line of output names its process.
    const std::string start_keyring =
        "printf vellora-test | env HOME='" + dir + "/home' XDG_DATA_HOME='" + dir + "/home/data' XDG_RUNTIME_DIR='" +
        dir + "/run' DBUS_SESSION_BUS_ADDRESS='" + address_ +
        "' gnome-keyring-daemon --unlock --components=secrets --daemonize >'" + dir + "/keyring.env' 2>/dev/null";
    if (std::system(start_keyring.c_str()) != 0) throw std::runtime_error("gnome-keyring-daemon did not start");
    for (const auto& line : lines(read_text(root_.path() / "keyring.env")))
      if (line.rfind("GNOME_KEYRING_PID=", 0) == 0) keyring_pid_ = static_cast<pid_t>(std::stol(line.substr(18)));
    // The daemon answers before it owns its name on the bus: wait for the name (a minute at most).
    const std::string owned = "dbus-send --bus='" + address_ +
                              "' --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
                              "string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'";
    for (int i = 0; i < 600 && std::system(owned.c_str()) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~PrivateSecretService() {
    if (keyring_pid_ > 0) ::kill(keyring_pid_, SIGTERM);
    if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
  }
  PrivateSecretService(const PrivateSecretService&) = delete;
  PrivateSecretService& operator=(const PrivateSecretService&) = delete;

  // The bus's address, for DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }

 private:
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }

  TempDir root_;
  std::string address_;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
};

}  // namespace vellora::test
