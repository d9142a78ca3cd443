#pragma once
// Helpers of the SyncTeX tests: a stand-in `synctex` program, SyncTeX data of the shortest records
// and a French numeric locale.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <sstream>

#include "modules/gzip.h"
#include "platform/process.h"
#include "support/repeated_gzip.h"
#include "support/test_app.h"

namespace vellora::test {

// Writes an executable `synctex` into `bin` that appends its working folder and arguments to
// `bin/calls.log` (one per line, each call ended by "--"), prints `output` and exits with
// `exit_code`. It uses shell built-ins only, so it runs with PATH holding `bin` alone.
inline fs::path write_fake_synctex(const fs::path& bin, const std::string& output, int exit_code = 0) {
  std::string quoted = "'";
  for (char c : output) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const fs::path log = bin / "calls.log";
  write_text(bin / "synctex",
             "#!/bin/sh\n"
             "{ printf '%s\\n' \"$PWD\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf -- '--\\n'; } >> '" +
                 log.string() + "'\n"
                 "printf '%s' " + quoted + "\n"
                 "exit " + std::to_string(exit_code) + "\n");
  fs::permissions(bin / "synctex", fs::perms::owner_all);
  return log;
}

// The calls the stand-in program received: each its working folder, then its arguments.
inline std::vector<std::vector<std::string>> fake_synctex_calls(const fs::path& log) {
  std::vector<std::vector<std::string>> calls(1);
  std::istringstream in(read_text(log));
  for (std::string line; std::getline(in, line);) {
    if (line == "--") calls.emplace_back();
    else calls.back().push_back(line);
  }
  calls.pop_back();
  return calls;
}

// Compressed SyncTeX data of `records` of the shortest records a file can hold ("x1,3:0,0", 9
// bytes each) on one page, after `header` (which ends with "Content:\n"): a few kilobytes per
// million records, built without compressing them all.
inline std::string shortest_records_gz(const std::string& header, std::size_t records) {
  constexpr std::size_t kPerCopy = 100'000;
  std::string copy;
  for (std::size_t i = 0; i < kPerCopy; ++i) copy += "x1,3:0,0\n";
  std::string packed = *gzip(header + "{1\n");
  if (records >= kPerCopy) packed += repeated_member(copy, {.copies = records / kPerCopy});
  return packed + *gzip(copy.substr(0, (records % kPerCopy) * 9) + "}1\n");
}

// Switches this process's numeric formatting to French ("1,5") for one scope. When the system
// lacks the locale it is built once into a folder of this user's (LOCPATH), never into the
// system. `available()` is false when neither works; the caller then skips with a message.
class FrenchNumbers {
 public:
  FrenchNumbers() {
    if (!std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
      const fs::path folder = fs::temp_directory_path() / ("vellora-test-locales-" + std::to_string(::getuid()));
      if (!fs::exists(folder / "fr_FR.UTF-8")) {
        // Built aside and moved into place, so that test processes running side by side never
        // see half a locale.
        TempDir scratch;
        auto built = platform::run_captured("localedef", {"-i", "fr_FR", "-f", "UTF-8", (scratch / "fr_FR.UTF-8").string()},
                                            {}, {}, "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (built && fs::exists(scratch / "fr_FR.UTF-8")) fs::rename(scratch / "fr_FR.UTF-8", folder / "fr_FR.UTF-8", ec);
      }
      locpath_.emplace("LOCPATH", folder.string());
      std::setlocale(LC_ALL, "fr_FR.UTF-8");
    }
    const char* point = std::localeconv()->decimal_point;
    available_ = point && std::string(point) == ",";
    if (available_) lang_.emplace("LC_ALL", "fr_FR.UTF-8");  // for child processes too
  }
  ~FrenchNumbers() { std::setlocale(LC_ALL, "C"); }
  FrenchNumbers(const FrenchNumbers&) = delete;
  FrenchNumbers& operator=(const FrenchNumbers&) = delete;
  bool available() const { return available_; }

 private:
  std::optional<ScopedEnv> locpath_, lang_;
  bool available_ = false;
};

}  // namespace vellora::test
