#pragma once
// What commands may ask of the application itself: its identifier (which names the per-user
// data folder) and the shell's services. Start-up fills the hooks; tests leave them empty or
// fill them with their own.
#include <functional>
#include <string>

namespace vellora {

struct AppHandle {
  std::string identifier = "com.corvane.vellora";
  // Sends an event with a JSON payload to every page.
  std::function<void(const std::string& event, const std::string& payload_json)> emit;
};

}  // namespace vellora
