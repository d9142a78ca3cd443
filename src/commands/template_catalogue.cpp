// The eleven built-in templates, their conversion to catalogue entries, and the one routine that
// writes a template file into a folder.
#include "commands/template_bodies.h"
#include "commands/template_files.h"
#include "commands/templates.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

using L = Language;

// Builds every built-in template record once. Each record holds an id, display name, description,
// category and a list of variants. Each variant gives a language, the extra languages it requires,
// and its files.
std::vector<BuiltinTemplate> make_catalogue() {
  // Shared empty list for variants that require no language besides their own.
  const std::vector<L> none;
  // Wraps one body as the sole file main.tex.
  auto single = [](std::string_view content) { return std::vector<TemplateFile>{{"main.tex", content}}; };
  // Thesis layout of six files with chapters in a subfolder. write_project_file creates that
  // subfolder when the files are written.
  auto memoire = [](const bodies::MemoireBodies& b) {
    return std::vector<TemplateFile>{{"main.tex", b.main},
                                     {"titlepage.tex", b.titlepage},
                                     {"chapters/introduction.tex", b.introduction},
                                     {"chapters/chapter1.tex", b.chapter1},
                                     {"chapters/chapter2.tex", b.chapter2},
                                     {"chapters/conclusion.tex", b.conclusion}};
  };
  // A std::nullopt variant language marks the entries with no fixed language (blank, article,
  // report, book, beamer). Each Arabic variant that requires L::En embeds English passages.
  // Variant order matters: builtin_template lists the files of the first variant, so the memoire
  // and math-article variants must keep identical paths. lesson_plan_ar() is a call, evaluated
  // once here.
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

// The function-local static is built on first use, and that first construction is thread-safe. It
// lives until program exit, so references and the pointers from find_builtin stay valid.
const std::vector<BuiltinTemplate>& builtin_templates() {
  static const std::vector<BuiltinTemplate> catalogue = make_catalogue();
  return catalogue;
}

// Linear scan with exact, case-sensitive comparison that returns the first matching record. An
// unknown or empty id yields nullptr.
const BuiltinTemplate* find_builtin(std::string_view id) {
  for (const auto& record : builtin_templates())
    if (record.id == id) return &record;
  return nullptr;
}

// Converts a record into catalogue metadata without file contents. Only each variant's language
// and required languages are copied. front() requires at least one variant, which every record
// above has.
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

// Returns the file's whole content, or passes the platform error text through unchanged.
Result<std::string> read_file_bytes(const fs::path& path) {
  auto bytes = platform::read_whole_file(path);
  if (!bytes) return err(bytes.error());
  return std::move(bytes).value();
}

// Delegates to the atomic replacement, so a failed write does not leave a partly written target.
// The error text is passed through without a path prefix.
Status write_bytes(const fs::path& target, std::string_view bytes) {
  auto written = platform::replace_file_atomically(target, bytes);
  if (!written) return err(written.error());
  return ok_status();
}

// Writes one template file under folder, creating missing parent folders first. For folder /p and
// chapters/chapter1.tex, /p/chapters is made, then the file is written.
Status write_project_file(const fs::path& folder, std::string_view relative, std::string_view bytes) {
  const fs::path target = folder / fs::path(relative);
  const fs::path parent = target.parent_path();
  // The parent is empty only when both folder and relative give no directory part, as for an empty
  // folder with main.tex. In that case nothing is created.
  if (!parent.empty()) {
    if (auto made = platform::make_folders(parent); !made) return err("Cannot create '" + parent.string() + "': " + made.error());
  }
  auto written = write_bytes(target, bytes);
  // Error messages name the failing path, because write_bytes adds none.
  if (!written) return err("Cannot write '" + target.string() + "': " + written.error());
  return ok_status();
}

}  // namespace vellora
