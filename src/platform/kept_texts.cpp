// Kept texts on Linux: hard links to the texts of the records folder (the same data folder, so the
// same file system), made before the record and its own names go.
#include "platform/kept_texts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "platform/file_io.h"

namespace vellora::platform {
namespace fs = std::filesystem;
using namespace file_io;

namespace {

// The local time of the save (when its new text was kept), for the folder's name.
std::string save_time(const struct stat& new_text) {
  const time_t at = new_text.st_mtim.tv_sec;
  std::tm local{};
  char text[32];
  if (!::localtime_r(&at, &local) || std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local) == 0)
    return "unknown time";
  return text;
}

// `name` cut to at most `limit` bytes, never inside a UTF-8 character.
std::string cut(const std::string& name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::size_t at = limit;
  while (at > 0 && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) --at;
  return name.substr(0, at);
}

OsHandle open_dir(int at, const char* name) {
  return OsHandle(retrying([&] { return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
}

Result<OsHandle> made_dir(int at, const char* name) {
  if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) return system_error_now();
  OsHandle dir = open_dir(at, name);
  if (!dir.valid()) return system_error_now();
  return dir;
}

// Makes `name` in `dir` a name of the text `text` of `records`; false when another file has it.
Result<bool> link_text(int records, const std::string& text, const struct stat& text_st, int dir,
                       const std::string& name) {
  if (::linkat(records, text.c_str(), dir, name.c_str(), 0) == 0) return true;
  if (errno != EEXIST) return system_error_now();
  struct stat there {};
  if (::fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return system_error_now();
  return there.st_dev == text_st.st_dev && there.st_ino == text_st.st_ino;  // ours, from a try cut short
}

std::string note_text(const std::string& folder, const std::string& name) {
  return "Vellora was saving this file in place (it has other names, hard links, or its folder takes\n"
         "no new file) when the program stopped:\n\n    " +
         folder + "/" + name +
         "\n\nBefore the program started again, another program removed that file or put a new one under\n"
         "its name, so the file that was being saved could not be checked and mended. Its other names\n"
         "may show the start of the new text over the rest of the old one.\n\n"
         "new/" + name + " is the whole text that was being saved, old/" + name + " the whole text it\n"
         "replaced. The file now under that name was left as it is. Delete this folder once you no\n"
         "longer need it.\n";
}

Status write_note(int dir, const std::string& text) {
  OsHandle out(retrying(
      [&] { return ::openat(dir, "README.txt", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600); }));
  if (!out.valid()) return system_error_now();
  std::uint64_t offset = 0;
  if (auto written = write_pieces(fd_of(out), "README.txt", offset, text); !written) return written;
  return sync_file(fd_of(out), "README.txt");
}

}  // namespace

Result<fs::path> keep_texts_of_lost_write(const fs::path& data_dir, int records, const std::string& old_text,
                                          const std::string& new_text, const std::string& folder,
                                          const std::string& name) {
  struct stat old_st {}, new_st {};
  if (::fstatat(records, old_text.c_str(), &old_st, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstatat(records, new_text.c_str(), &new_st, AT_SYMLINK_NOFOLLOW) != 0)
    return system_error_now();
  auto all = made_dir(AT_FDCWD, (data_dir / kKeptTextsFolderName).c_str());
  if (!all) return std::move(all).take_error();
  const std::string first = save_time(new_st) + " " + cut(name, 200);
  for (int n = 1; n <= 100; ++n) {
    const std::string candidate = n == 1 ? first : first + " (" + std::to_string(n) + ")";
    auto here = made_dir(fd_of(*all), candidate.c_str());
    if (!here) continue;  // a file of that name
    auto olds = made_dir(fd_of(*here), "old");
    if (!olds) continue;
    auto news = made_dir(fd_of(*here), "new");
    if (!news) continue;
    // A folder of that name for another write: the next name.
    auto got_new = link_text(records, new_text, new_st, fd_of(*news), name);
    if (!got_new) return std::move(got_new).take_error();
    if (!*got_new) continue;
    auto got_old = link_text(records, old_text, old_st, fd_of(*olds), name);
    if (!got_old) return std::move(got_old).take_error();
    if (!*got_old) continue;
    if (auto noted = write_note(fd_of(*here), note_text(folder, name)); !noted) return std::move(noted).take_error();
    for (int dir : {fd_of(*olds), fd_of(*news), fd_of(*here), fd_of(*all)})
      if (retrying([&] { return ::fsync(dir); }) != 0) return system_error_now();
    return data_dir / kKeptTextsFolderName / candidate;
  }
  return err("no free name for the kept texts in " + (data_dir / kKeptTextsFolderName).string());
}

}  // namespace vellora::platform
