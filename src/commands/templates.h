#pragma once
// Templates: the built-in catalogue, user templates in the per-user templates folder, rendering
// of template texts for the chosen languages, and project creation from a template.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vellora {

struct AppHandle;

// The language of a document or template, always considered in this order.
enum class Language { Ar, Fr, En };
inline constexpr Language kLanguageOrder[] = {Language::Ar, Language::Fr, Language::En};
// "ar", "fr", "en"
std::string_view language_code(Language language);

// ---- catalogue records ------------------------------------------------------------------------

struct TemplateVariant {
  std::optional<Language> language;  // none: any language
  std::vector<Language> requiredLanguages;
};

// One catalogue entry as the interface receives it.
struct Template {
  std::string id;
  std::string name;
  std::string description;
  std::string category;
  bool builtin = false;
  std::vector<TemplateVariant> variants;
  bool configurableLanguages = false;
  std::vector<std::string> files;  // relative, '/' separators
  std::optional<std::string> path;  // a user template's folder
};

struct TemplateFile {
  std::string_view path;
  std::string_view content;
};

struct BuiltinVariant {
  std::optional<Language> language;
  std::vector<Language> requiredLanguages;
  std::vector<TemplateFile> files;  // the first is always main.tex
};

struct BuiltinTemplate {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view category;
  std::vector<BuiltinVariant> variants;
};

// The eleven built-ins, in catalogue order.
const std::vector<BuiltinTemplate>& builtin_templates();
const BuiltinTemplate* find_builtin(std::string_view id);
Template builtin_template(const BuiltinTemplate& record);

// Writes one template file below `folder`, creating its missing parent folders; bytes unchanged.
Status write_project_file(const std::filesystem::path& folder, std::string_view relative, std::string_view bytes);

// ---- rendering --------------------------------------------------------------------------------

struct LanguageSelection {
  Language main = Language::En;
  std::vector<Language> extras;  // in ar, fr, en order, never main
};

LanguageSelection extra_languages(Language main, const std::vector<Language>& others,
                                  const std::vector<Language>& required);
// Expands every {{NAME}} / {{NAME:modifier}} placeholder it knows; everything else is copied. The
// result has one kind of line end throughout: the one the text mostly uses.
std::string render_template(std::string_view text, const LanguageSelection& selection);

// ---- user templates ---------------------------------------------------------------------------

// The optional template.json of a user template.
struct UserTemplateMeta {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> category;
  std::vector<Language> languages;
  std::vector<Language> requiredLanguages;
  std::optional<std::string> mainFile;
};

// The most a folder may hold to be added as a template. Every project made from a template gets
// a copy of it, so a template is a document's sources and figures, not an archive: the largest
// real ones (a thesis class with its logos and fonts) hold a few hundred files and some tens of MB.
inline constexpr std::size_t kTemplateFileLimit = 1000;
inline constexpr std::uint64_t kTemplateSizeLimit = 100ull * 1024 * 1024;

// The templates folder (created with its README when missing).
Result<std::filesystem::path> user_templates_dir(const AppHandle& app);
// The template's files as relative paths in path order, build outputs and metadata left out.
// The walk stops once it has found more than `max_files` files; the list then holds max_files + 1.
Result<std::vector<std::filesystem::path>> collect_template_files(const std::filesystem::path& root,
                                                                   std::size_t max_files = SIZE_MAX);
// A template folder's files measured against kTemplateFileLimit and kTemplateSizeLimit by their
// sizes alone, before a byte of them is read. `files` is complete only when nothing is exceeded;
// past the file limit it holds kTemplateFileLimit + 1 files.
enum class TemplateBound { Files, Size };
struct MeasuredTemplate {
  std::vector<std::filesystem::path> files;
  std::optional<TemplateBound> exceeded;
};
Result<MeasuredTemplate> measure_template_files(const std::filesystem::path& root);
UserTemplateMeta read_template_meta(const std::filesystem::path& folder);
// .tex, .sty or .cls, in any letter case.
bool is_tex_source(const std::filesystem::path& relative);
// .tex in any letter case: the one rule for listing, adding and finding a main file.
bool has_tex_extension(const std::filesystem::path& relative);
std::string to_forward_slashes(const std::filesystem::path& path);
std::optional<Template> load_user_template(const std::filesystem::path& folder);
// The one folder name that `text` names: a relative path of exactly one plain component
// (a trailing separator or "." component is tolerated); none for anything else.
std::optional<std::string> single_name_component(std::string_view text);
std::vector<Template> all_templates(const std::optional<std::filesystem::path>& folder);

// ---- commands ---------------------------------------------------------------------------------

std::vector<Template> list_templates(const AppHandle& app);
Result<std::string> get_templates_dir(const AppHandle& app);
Status open_templates_dir(const AppHandle& app);
// Copies `source` into the templates folder. Folders holding more than kTemplateFileLimit files or
// kTemplateSizeLimit bytes are refused before anything is written. It may run on any thread (the
// copy takes a while); additions are made one at a time.
Result<Template> add_user_template(const AppHandle& app, const std::string& source,
                                   const std::optional<std::string>& name);
Status delete_user_template(const AppHandle& app, const std::string& id);

}  // namespace vellora
