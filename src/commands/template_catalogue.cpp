// The eleven built-in templates, their conversion to catalogue entries, and the one routine that
// writes a template file into a folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/os_error.h"
#include "commands/template_bodies.h"
#include "commands/template_files.h"
#include "commands/templates.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

using L = Language;

std::vector<BuiltinTemplate> make_catalogue() {
  const std::vector<L> none;
  auto single = [](std::string_view content) { return std::vector<TemplateFile>{{"main.tex", content}}; };
  auto memoire = [](const bodies::MemoireBodies& b) {
    return std::vector<TemplateFile>{{"main.tex", b.main},
                                     {"titlepage.tex", b.titlepage},
                                     {"chapters/introduction.tex", b.introduction},
                                     {"chapters/chapter1.tex", b.chapter1},
                                     {"chapters/chapter2.tex", b.chapter2},
                                     {"chapters/conclusion.tex", b.conclusion}};
  };
  return {
      {"blank", "Blank document", "An empty document with only the language setup.", "General",
       {{std::nullopt, none, single(bodies::blank)}}},
      {"article", "Article", "Short document with abstract, sections and theorem environments.", "General",
       {{std::nullopt, none, single(bodies::article)}}},
      {"report", "Report", "Longer document with chapters and a table of contents.", "General",
       {{std::nullopt, none, single(bodies::report)}}},
      {"book", "Book", "Book with parts, chapters, front and back matter.", "General",
       {{std::nullopt, none, single(bodies::book)}}},
      {"memoire", "Master's thesis (mathematics)",
       "Title page with jury, dedication, abstract, chapters in separate files, theorem environments and "
       "bibliography.",
       "Theses",
       {{L::Ar, {L::En}, memoire(bodies::memoire_ar)},
        {L::Fr, {L::En}, memoire(bodies::memoire_fr)},
        {L::En, none, memoire(bodies::memoire_en)}}},
      {"math-article", "Research paper (mathematics)",
       "Paper with abstract, keywords, MSC codes, numbered theorems and references.", "Research",
       {{L::En, none, single(bodies::math_article_en)}, {L::Ar, {L::En}, single(bodies::math_article_ar)}}},
      {"exercises", "Exercise sheet / exam",
       "Numbered exercises with solutions that can be hidden for the student version.", "Teaching",
       {{L::Ar, none, single(bodies::exercises_ar)}}},
      {"lesson-plan", "Lesson plan (teacher's memo)",
       "مذكرة تقنية: header, lesson info box and a stages / progress / notes / duration table across pages.",
       "Teaching",
       {{L::Ar, none, single(bodies::lesson_plan_ar())}}},
      {"lecture-notes", "Lecture notes",
       "Course handout with boxed definitions and theorems (tcolorbox) and pgfplots figures.", "Teaching",
       {{L::Fr, none, single(bodies::lecture_notes_fr)}}},
      {"defense", "Thesis defense slides",
       "Beamer presentation for a thesis defense: outline, theorem, table and TikZ figure.", "Presentations",
       {{L::Fr, none, single(bodies::defense_fr)}}},
      {"beamer", "Presentation", "Simple Beamer slides in any language.", "Presentations",
       {{std::nullopt, none, single(bodies::beamer)}}},
  };
}

}  // namespace

const std::vector<BuiltinTemplate>& builtin_templates() {
  static const std::vector<BuiltinTemplate> catalogue = make_catalogue();
  return catalogue;
}

const BuiltinTemplate* find_builtin(std::string_view id) {
  for (const auto& record : builtin_templates())
    if (record.id == id) return &record;
  return nullptr;
}

Template builtin_template(const BuiltinTemplate& record) {
  Template t;
  t.id = record.id;
  t.name = record.name;
  t.description = record.description;
  t.category = record.category;
  t.builtin = true;
  for (const auto& variant : record.variants) t.variants.push_back({variant.language, variant.requiredLanguages});
  for (const auto& file : record.variants.front().files) t.files.emplace_back(file.path);
  t.configurableLanguages = true;
  return t;
}

bool is_regular_file_followed(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory_followed(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::string> read_file_bytes(const fs::path& path) {
  // O_NONBLOCK: a named pipe among the files reads as empty instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return err(last_os_error_text());
  std::string bytes;
  char buffer[65536];
  int code = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = errno;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (code != 0) return err(os_error_text(code));
  return bytes;
}

Status write_bytes(const fs::path& target, std::string_view bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int code = fd < 0 ? errno : 0;
  for (size_t done = 0; code == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = errno;
    else done += static_cast<size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0 && code == 0) code = errno;
  if (code != 0) return err(os_error_text(code));
  return ok_status();
}

Status write_project_file(const fs::path& folder, std::string_view relative, std::string_view bytes) {
  const fs::path target = folder / fs::path(relative);
  const fs::path parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    // create_directories reports no error for an existing file of that name; the write would.
    if (!ec && !fs::is_directory(parent, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) return err("Cannot create '" + parent.string() + "': " + os_error_text(ec));
  }
  auto written = write_bytes(target, bytes);
  if (!written) return err("Cannot write '" + target.string() + "': " + written.error());
  return ok_status();
}

}  // namespace vellora
