// Fuzz target: a user template folder as the program finds it in the templates folder: its
// template.json, its files, folders, links and pipes. The program lists the templates, makes a
// project from this one, and adds the same folder, found elsewhere, as a template of its own.
//
// Input, one entry per line that begins with "@@":
//   @@file <path>        the lines up to the next entry are the file's bytes
//   @@dir <path>         a folder
//   @@link <path> <n>    a symbolic link to the n-th of kLinkTargets
//   @@fifo <path>        a named pipe
//   @@sparse <path> <n>  a file of n MB (at most 255) holding nothing written: past the bounds
//                        of a template without costing the disk. Copying such files costs
//                        their size, so where the folder's sparse files stay within the bound
//                        (and would be copied, twice), each is made n times 16 KiB instead: no
//                        input writes more than a few MB.
//   @@language <code>    the new project's language (ar, fr or en; en when absent)
//   @@others <codes>     its other languages, separated by commas
// Paths are relative to the template folder. Whatever cannot be made is skipped: an entry that
// would leave the folder, one below a file or a link, one the file system refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "commands/templates.h"
#include "fuzz_support.h"

using namespace vellora;
namespace fs = std::filesystem;

namespace {

// What a sparse file of n MB is made as while its folder stays within the template bound.
constexpr std::uintmax_t kSparseStepWithinBound = std::uintmax_t{16} << 10;

constexpr const char* kLinkTargets[] = {"main.tex", "sub", "..", "../..", "/", "/dev/zero", "/etc/hostname",
                                        "missing", "/proc/self/fd/0"};

// The path inside `folder` that `relative` names, or nothing when it cannot name a new entry
// there: it would leave the folder, or an entry made earlier stands where one of its folders
// should be (a file, or a link, which could lead anywhere).
std::optional<fs::path> inside(const fs::path& folder, std::string_view relative) {
  if (relative.empty() || relative.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path path{std::string(relative)};
  if (path.is_absolute()) return std::nullopt;
  for (const auto& part : path)
    if (part == "..") return std::nullopt;
  fs::path walked = folder;
  for (const auto& part : path.parent_path()) {
    walked /= part;
    std::error_code ec;
    const auto status = fs::symlink_status(walked, ec);
    if (status.type() == fs::file_type::not_found) break;
    if (ec || status.type() != fs::file_type::directory) return std::nullopt;
  }
  return folder / path;
}

Json language_list(std::string_view codes) {
  Json list = Json::array();
  while (!codes.empty()) {
    const size_t comma = codes.find(',');
    list.push_back(std::string(codes.substr(0, comma)));
    codes.remove_prefix(comma == std::string_view::npos ? codes.size() : comma + 1);
  }
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int once = (fuzz::without_programs_or_network(), 0);
  (void)once;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  AppState& app = fuzz::app_state();
  const fs::path work = fuzz::fresh_work_folder();
  const fs::path templates = fuzz::sandbox() / "data" / app.app.identifier / "templates";
  std::error_code ec;
  fs::remove_all(templates, ec);
  const fs::path folder = templates / "fuzzed";
  fs::create_directories(folder);

  // The same folder twice: in the templates folder, where the program lists it and makes
  // projects from it, and elsewhere, from where it is added as a template.
  const fs::path source = work / "source";
  fs::create_directories(source);
  std::string language = "en";
  Json others = Json::array();
  struct Sparse {
    fs::path path;
    std::uintmax_t megabytes;
  };
  std::vector<Sparse> sparse[2];  // by root: the template folder, the source
  for (const auto& entry : fuzz::sections(input, "@@")) {
    const size_t space = entry.head.find(' ');
    const std::string_view kind = entry.head.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : entry.head.substr(space + 1);
    if (kind == "language") {
      language = std::string(rest);
      continue;
    }
    if (kind == "others") {
      others = language_list(rest);
      continue;
    }
    std::string_view name = rest;
    std::size_t target = 0;
    if (kind == "link" || kind == "sparse") {
      const size_t last = rest.rfind(' ');
      if (last == std::string_view::npos) continue;
      name = rest.substr(0, last);
      for (char c : rest.substr(last + 1)) target = (target * 10 + static_cast<unsigned char>(c) % 10) % 1000;
    }
    for (int root = 0; root < 2; ++root) {
      auto path = inside(root == 0 ? folder : source, name);
      if (!path) break;
      fs::create_directories(path->parent_path(), ec);
      if (kind == "file") fuzz::write_bytes(*path, entry.body);
      else if (kind == "dir") fs::create_directories(*path, ec);
      else if (kind == "link") ::symlink(kLinkTargets[target % std::size(kLinkTargets)], path->c_str());
      else if (kind == "fifo") ::mkfifo(path->c_str(), 0600);
      else if (kind == "sparse" && fuzz::write_bytes(*path, ""))
        sparse[root].push_back({*path, target % 256});
    }
  }
  for (const auto& files : sparse) {
    std::uintmax_t asked = 0;
    for (const auto& file : files) asked += file.megabytes << 20;
    const std::uintmax_t step = asked > kTemplateSizeLimit ? std::uintmax_t{1} << 20 : kSparseStepWithinBound;
    for (const auto& file : files) fs::resize_file(file.path, file.megabytes * step, ec);
  }

  fuzz::call("list_templates", "{}");
  Json options = {{"name", "Fuzzed"},
                  {"path", (work / "project").string()},
                  {"template", "user:fuzzed"},
                  {"language", language},
                  {"otherLanguages", others}};
  fuzz::call("create_project", to_json_text(Json{{"options", options}}));
  fuzz::call("add_user_template", to_json_text(Json{{"source", source.string()}, {"name", "copy"}}));
  return 0;
}
