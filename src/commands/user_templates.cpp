// User templates: the templates folder and its README, template.json, collecting a template's
// files, loading one folder as a catalogue entry, and the catalogue listing.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "commands/app_handle.h"
#include "commands/template_files.h"
#include "commands/template_meta.h"
#include "commands/templates.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/open_folder.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

// Written into the templates folder only when no README.txt is found there.
constexpr std::string_view kReadme =
    "Vellora — My templates / قوالبي\n"
    "====================================\n"
    "\n"
    "Each folder here is one template. Put your .tex files (and images, .bib, .sty …) in a folder;\n"
    "the whole folder is copied into every new project made from it.\n"
    "\n"
    "Optional: a template.json file in the folder:\n"
    "{\n"
    "  \"name\": \"My thesis\",\n"
    "  \"description\": \"University X thesis layout\",\n"
    "  \"category\": \"Theses\",\n"
    "  \"languages\": [\"ar\"],            // main languages the template is written in (ar, fr, en)\n"
    "  \"requiredLanguages\": [\"en\"],    // languages the template always needs (e.g. an English abstract)\n"
    "  \"mainFile\": \"main.tex\"\n"
    "}\n"
    "\n"
    "Placeholders you can use in .tex files (filled in when a project is created):\n"
    "  {{ENGINE}}            xelatex (when Arabic is used) or pdflatex — e.g. % !TEX program = {{ENGINE}}\n"
    "  {{LANGUAGE_SETUP}}    language and font setup for the languages chosen in the New Project dialog\n"
    "                        (put it after your other \\usepackage lines)\n"
    "  {{THEOREMS:section}}  theorem, lemma, definition … named in the main language ({{THEOREMS:chapter}} for "
    "reports)\n"
    "Without {{LANGUAGE_SETUP}} the files are copied unchanged.\n"
    "\n"
    "كل مجلد هنا قالب. ضع ملفات .tex (والصور وملفات .bib …) داخل مجلد، وسيُنسخ المجلد كاملا في كل مشروع\n"
    "جديد. استعمل {{LANGUAGE_SETUP}} في الملف الرئيسي ليُولّد البرنامج إعداد اللغات (العربية، الفرنسية،\n"
    "الإنجليزية) حسب اختيارك عند إنشاء المشروع.\n";

// Lowercases with ICU's root locale, so non-ASCII letters are folded too, not only A–Z.
std::string unicode_lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Build outputs and the template's own metadata never travel with a template.
bool is_skipped_file(std::string_view name) {
  // The comparison ignores letter case: "Main.AUX" and "Template.JSON" are both skipped.
  const std::string lower = unicode_lower(name);
  if (lower == "preview.png" || lower == "template.json") return true;
  static constexpr std::array<std::string_view, 16> kSuffixes = {
      ".aux", ".log", ".synctex.gz", ".out", ".toc", ".fls", ".fdb_latexmk", ".xdv",
      ".bbl", ".blg", ".lof",        ".lot", ".nav", ".snm", ".bcf",         ".run.xml"};
  for (auto suffix : kSuffixes)
    if (ends_with(lower, suffix)) return true;
  return false;
}

// Walks depth first: a folder's own files are added before any of its subfolders are entered, in
// the order list_folder returns the entries; the caller sorts the result afterwards. Paths in out
// are relative to root.
Status collect_into(const fs::path& root, const fs::path& relative, std::size_t max_files, std::vector<fs::path>& out) {
  const fs::path folder = relative.empty() ? root : root / relative;
  const auto cannot_read = [&](const std::string& why) { return err("Cannot read '" + folder.string() + "': " + why); };
  auto opened = platform::open_folder_at(folder);
  if (!opened) return cannot_read(opened.error());
  auto entries = platform::list_folder(*opened);
  if (!entries) return cannot_read(entries.error());
  std::vector<fs::path> subfolders;
  for (const auto& entry : *entries) {
    // Links are neither followed nor copied; pipes and devices have no content to copy.
    if (entry.kind == platform::EntryKind::Folder) subfolders.push_back(relative / fs::path(entry.name));
    else if (entry.kind == platform::EntryKind::File && !is_skipped_file(entry.name))
      out.push_back(relative / fs::path(entry.name));
    // Checked after every entry, so the walk stops as soon as out holds max_files + 1 files.
    if (out.size() > max_files) return ok_status();
  }
  for (const auto& sub : subfolders) {
    auto status = collect_into(root, sub, max_files, out);
    // An error in a subfolder, or reaching the limit there, ends the whole walk. A subfolder's
    // error names that subfolder's own path.
    if (!status || out.size() > max_files) return status;
  }
  return ok_status();
}

// The text after the last '.' of the file name, when that '.' is not its first character.
std::optional<std::string> extension_of(const fs::path& relative) {
  // Only the last component counts: "a/b.tex" gives "b.tex". An empty name or ".." has no
  // extension.
  const std::string name = relative.filename().string();
  if (name.empty() || name == "..") return std::nullopt;
  const size_t dot = name.rfind('.');
  // A dot in first place begins the name, not an extension: ".tex" gives none, "a.tex" gives
  // "tex", and "a." gives an empty extension.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return std::nullopt;
  return ext;
}

// Folds only ASCII letters, so "TeX" equals "tex" while other bytes must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Creates the folder on every call if it is missing. The README is written only when nothing
// exists at its path, so a README the user edited is kept, and one they deleted is written again
// on the next call.
Result<fs::path> user_templates_dir(const AppHandle& app) {
  auto data = platform::app_data_dir(app.identifier);
  if (!data) return err("Failed to get app data directory: " + data.error());
  const fs::path folder = *data / "templates";
  if (auto made = platform::make_folders(folder); !made) return err("Cannot create '" + folder.string() + "': " + made.error());
  const fs::path readme = folder / "README.txt";
  if (!platform::entry_info(readme, platform::Links::Follow)) {
    auto written = write_bytes(readme, kReadme);
    if (!written) return std::move(written).take_error();
  }
  return folder;
}

Result<std::vector<fs::path>> collect_template_files(const fs::path& root, std::size_t max_files) {
  std::vector<fs::path> files;
  // An empty relative path stands for the root itself.
  auto status = collect_into(root, fs::path(), max_files, files);
  if (!status) return std::move(status).take_error();
  // Component by component, each compared by its bytes.
  std::sort(files.begin(), files.end());
  return files;
}

bool is_tex_source(const fs::path& relative) {
  auto ext = extension_of(relative);
  return ext && (ascii_iequals(*ext, "tex") || ascii_iequals(*ext, "sty") || ascii_iequals(*ext, "cls"));
}

bool has_tex_extension(const fs::path& relative) {
  auto ext = extension_of(relative);
  return ext && ascii_iequals(*ext, "tex");
}

std::string to_forward_slashes(const fs::path& path) { return path.generic_string(); }

Result<MeasuredTemplate> measure_template_files(const fs::path& root) {
  // The walk is capped at the file limit, so an oversized folder is never listed in full.
  auto files = collect_template_files(root, kTemplateFileLimit);
  if (!files) return std::move(files).take_error();
  MeasuredTemplate measured{std::move(files).value(), std::nullopt};
  // Past the file limit the result is returned at once, without summing any sizes.
  if (measured.files.size() > kTemplateFileLimit) {
    measured.exceeded = TemplateBound::Files;
    return measured;
  }
  std::uint64_t total = 0;
  for (const auto& file : measured.files) {
    // One that vanished since the walk fails later, when it is read.
    auto info = platform::entry_info(root / file, platform::Links::DoNotFollow);
    // Sizes are read without following links. An entry whose information cannot be read adds
    // nothing to the total.
    if (info) total += info->size;
  }
  // The limit is exceeded only when the total is strictly above it; exactly 100 MiB still passes.
  if (total > kTemplateSizeLimit) measured.exceeded = TemplateBound::Size;
  return measured;
}

UserTemplateMeta read_template_meta(const fs::path& folder) {
  auto text = read_file_bytes(folder / "template.json");
  // A missing or unreadable file, text that is not valid UTF-8, or JSON that fails to decode all
  // give the default meta. A broken template.json is treated the same as an absent one.
  if (!text || !is_valid_utf8(*text)) return {};
  auto meta = user_template_meta_from_text(*text);
  return meta ? std::move(meta).value() : UserTemplateMeta{};
}

std::optional<Template> load_user_template(const fs::path& folder) {
  const std::string folder_name = folder.filename().string();
  // The folder name becomes the id after "user:" and the default display name, so it must be a
  // real, valid UTF-8 name.
  if (folder_name.empty() || folder_name == "." || folder_name == ".." || !is_valid_utf8(folder_name))
    return std::nullopt;
  auto measured = measure_template_files(folder);
  if (!measured) return std::nullopt;
  std::vector<fs::path>& files = measured->files;
  std::vector<fs::path> sources;
  for (const auto& file : files)
    if (is_tex_source(file)) sources.push_back(file);
  // At least one .tex file is needed; .sty or .cls files alone do not make a template. Past the
  // file limit, this test sees only the truncated list.
  if (std::none_of(sources.begin(), sources.end(), [](const fs::path& p) { return has_tex_extension(p); }))
    return std::nullopt;

  // A folder past the bounds is still listed, so that making a project from it says why it
  // cannot; none of its files is read.
  if (measured->exceeded) sources.clear();
  // Past the file limit the list holds kTemplateFileLimit + 1 paths; the extra one is dropped
  // before the entry is filled.
  if (files.size() > kTemplateFileLimit) files.resize(kTemplateFileLimit);
  Template t;
  // One byte budget is shared by all source reads and passed as the limit for each read.
  std::uint64_t left = kTemplateSizeLimit;
  for (const auto& source : sources) {
    auto text = platform::read_whole_file(folder / source, {left, platform::Links::DoNotFollow});
    if (!text) continue;
    // Bytes read count against the budget even when the text then turns out not to be valid UTF-8.
    left -= text->size();
    if (!is_valid_utf8(*text)) continue;
    // Only the exact spelling counts: "{{ LANGUAGE_SETUP }}" with spaces is not found. The first
    // file that contains it ends the search.
    if (text->find("{{LANGUAGE_SETUP}}") != std::string::npos) {
      t.configurableLanguages = true;
      break;
    }
  }
  UserTemplateMeta meta = read_template_meta(folder);
  // With no languages listed, there is a single variant for any language. Otherwise there is one
  // variant per listed language, each with the same required list: ["ar", "fr"] gives two
  // variants.
  if (meta.languages.empty()) t.variants.push_back({std::nullopt, meta.requiredLanguages});
  for (Language language : meta.languages) t.variants.push_back({language, meta.requiredLanguages});
  t.id = "user:" + folder_name;
  t.name = meta.name.value_or(folder_name);
  t.description = meta.description.value_or("");
  t.category = meta.category.value_or("My templates");
  t.builtin = false;
  for (const auto& file : files) t.files.push_back(to_forward_slashes(file));
  // The folder path is passed through sanitize_utf8 before it is stored as text.
  t.path = sanitize_utf8(folder.string());
  return t;
}

// Built-ins always come first, even when the folder is missing or cannot be read. Only subfolders
// of the folder are considered, sorted by path; any that load_user_template rejects are left out
// without notice.
std::vector<Template> all_templates(const std::optional<fs::path>& folder) {
  std::vector<Template> list;
  for (const auto& record : builtin_templates()) list.push_back(builtin_template(record));
  if (!folder) return list;
  auto opened = platform::open_folder_at(*folder);
  if (!opened) return list;
  auto entries = platform::list_folder(*opened);
  if (!entries) return list;
  std::vector<fs::path> folders;
  for (const auto& entry : *entries)
    if (entry.kind == platform::EntryKind::Folder) folders.push_back(*folder / fs::path(entry.name));
  std::sort(folders.begin(), folders.end());
  for (const auto& path : folders)
    if (auto t = load_user_template(path)) list.push_back(std::move(*t));
  return list;
}

std::vector<Template> list_templates(const AppHandle& app) {
  auto folder = user_templates_dir(app);
  // If the templates folder cannot be found or created, the list holds the built-ins only.
  return all_templates(folder ? std::optional<fs::path>(*folder) : std::nullopt);
}

Result<std::string> get_templates_dir(const AppHandle& app) {
  auto folder = user_templates_dir(app);
  if (!folder) return std::move(folder).take_error();
  // The path is passed through sanitize_utf8 before it is returned as text.
  return sanitize_utf8(folder->string());
}

Status open_templates_dir(const AppHandle& app) {
  auto folder = user_templates_dir(app);
  if (!folder) return std::move(folder).take_error();
  auto opened = platform::open_folder(*folder);
  // A failure to open the folder is reported with the platform's own message after a fixed prefix.
  if (!opened) return err("Could not open the templates folder: " + opened.error());
  return ok_status();
}

}  // namespace vellora
