// Copying files from anywhere on the machine into a folder of the open project, never overwriting.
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

// The source as the person knows it: by its file name, as they picked it (it may lie anywhere on
// the machine); a path without one as it was sent.
std::string picked_name(const std::string& source) {
  const auto last = last_name_component(source);
  return last ? sanitize_utf8(*last) : source;
}

// Why the file picked could not be imported, when reading it failed.
Error unreadable(const std::string& picked, const Error& why) {
  return err("Failed to import '" + picked + "': it could not be read: " + plain_reason(why));
}

// The open source, refused unless it is a regular file once links are followed. Opening without
// blocking and checking the open file itself means a FIFO or a device never gets read.
Result<platform::ReadableFile> open_source(const std::string& source, const std::string& picked) {
  const Error not_a_file = err("'" + picked + "' is not a file");
  auto info = platform::entry_info(source, platform::Links::Follow);
  if (!info || info->kind != platform::EntryKind::File) return not_a_file;
  auto file = platform::open_for_reading(source, platform::Links::Follow);
  if (file) return std::move(file).value();
  const auto fault = file.failure().fault;
  if (fault == platform::ReadFault::NotAFile) return not_a_file;
  return unreadable(picked, file.failure());
}

struct Created {
  platform::WritableFile file;
  std::string name;
};

// Claims the first free name (the name itself, then "stem (2).ext", "stem (3).ext", ...) by
// creating it exclusively, so nothing that exists, or appears meanwhile, is ever overwritten.
Result<Created> claim_free_name(const platform::Folder& folder, const std::string& name, std::uint32_t permissions) {
  for (unsigned counter = 1;; ++counter) {
    const std::string candidate = counter == 1 ? name : numbered_name(name, counter);
    if (platform::entry_info(folder, candidate, platform::Links::Follow)) continue;
    bool taken = false;
    auto file = platform::create_new_file(folder, candidate, permissions, &taken);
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
  const std::string dest_name = project_name(*root, dest_dir, *dest);
  const Error not_a_folder = err("'" + dest_name + "' is not a folder");
  // The folder that refused a copy, as the person knows it.
  const std::string place = dest_name == "." ? "the project folder" : "the folder '" + dest_name + "'";
  auto dest_info = platform::entry_info(*dest, platform::Links::Follow);
  if (!dest_info || dest_info->kind != platform::EntryKind::Folder) return not_a_folder;
  auto folder = platform::open_folder_beneath(*root, *dest, false);
  if (!folder) return not_a_folder;

  for (const auto& source : sources) {
    if (auto text = check_path_text(source); !text) return std::move(text).take_error();
  }
  std::vector<std::string> imported;
  for (const auto& source : sources) {
    const std::string picked = picked_name(source);
    auto input = open_source(source, picked);
    if (!input) return std::move(input).take_error();
    if (!last_name_component(source)) return err("Invalid file name '" + source + "'");
    const auto refused = [&](const Error& why) {
      return err("Failed to import '" + picked + "': " + place + " could not take it: " + plain_reason(why));
    };
    auto source_info = platform::entry_info(source, platform::Links::Follow);
    const std::uint32_t permissions = source_info ? source_info->permissions : 0666;
    auto created = claim_free_name(*folder, picked, permissions);
    if (!created) return refused(created.failure());
    bool reading_failed = false;
    auto copied = platform::copy_rest(*input, created->file, &reading_failed);
    if (!copied) {
      (void)platform::remove_entry(*folder, created->name);  // no half-copied file is left behind
      return reading_failed ? unreadable(picked, copied.failure()) : refused(copied.failure());
    }
    imported.push_back(join_shown_path(dest_dir, created->name));
  }
  return imported;
}

}  // namespace vellora
