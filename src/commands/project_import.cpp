// Copying files from anywhere on the machine into a folder of the open project, never overwriting.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os_error.h"
#include "base/utf8.h"
#include "commands/project.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {


// "stem (n).ext", the extension part starting at the last '.' unless that is the first character.
std::string numbered_name(const std::string& name, unsigned counter) {
  const size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot != 0;
  const std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : std::string();
  return stem + " (" + std::to_string(counter) + ")" + extension;
}

// The open source, refused unless it is a regular file once links are followed. Opening without
// blocking and checking the open file itself means a FIFO or a device never gets read.
Result<platform::UniqueFd> open_source(const std::string& source) {
  const Error not_a_file = err("'" + source + "' is not a file");
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return not_a_file;
  platform::UniqueFd fd(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return err("Failed to import '" + source + "': " + last_os_error_text());
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return not_a_file;
  // Regular files ignore O_NONBLOCK for reads, but clear it anyway.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

struct Created {
  platform::UniqueFd file;
  std::string name;
};

// Claims the first free name (the name itself, then "stem (2).ext", "stem (3).ext", ...) by
// creating it exclusively, so nothing that exists, or appears meanwhile, is ever overwritten.
Result<Created> claim_free_name(int folder, const std::string& name, mode_t mode) {
  for (unsigned counter = 1;; ++counter) {
    const std::string candidate = counter == 1 ? name : numbered_name(name, counter);
    struct stat st {};
    if (::fstatat(folder, candidate.c_str(), &st, 0) == 0) continue;
    bool taken = false;
    auto file = platform::create_new_file(folder, candidate, mode, &taken);
    if (file) return Created{std::move(file).value(), candidate};
    if (!taken) return std::move(file).take_error();
  }
}

}  // namespace

Result<std::vector<std::string>> import_files(ProjectScope& scope, const std::vector<std::string>& sources,
                                              const std::string& dest_dir) {
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  auto dest = resolve_in_project(*root, dest_dir);
  if (!dest) return std::move(dest).take_error();
  struct stat st {};
  if (::stat(dest->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return err("'" + dest_dir + "' is not a folder");
  auto folder = platform::open_folder_beneath(*root, *dest, false);
  if (!folder) return err("'" + dest_dir + "' is not a folder");

  std::vector<std::string> imported;
  for (const auto& source : sources) {
    auto input = open_source(source);
    if (!input) return std::move(input).take_error();
    const auto last = last_name_component(source);
    if (!last) return err("Invalid file name '" + source + "'");
    const std::string name = sanitize_utf8(*last);
    struct stat source_stat {};
    ::fstat(input->get(), &source_stat);
    const auto failed = [&](const std::string& why) { return err("Failed to import '" + source + "': " + why); };
    auto created = claim_free_name(folder->get(), name, source_stat.st_mode & 0777);
    if (!created) return failed(created.error());
    auto copied = platform::copy_bytes(input->get(), created->file.get());
    if (!copied) {
      ::unlinkat(folder->get(), created->name.c_str(), 0);  // no half-copied file is left behind
      return failed(copied.error());
    }
    imported.push_back(join_shown_path(dest_dir, created->name));
  }
  return imported;
}

}  // namespace vellora
