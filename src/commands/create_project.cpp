// Creating a project: a new or empty folder filled from a template rendered for the chosen
// languages, then opened and recorded.
#include "commands/create_project.h"

#include "base/utf8.h"
#include "commands/app_handle.h"
#include "commands/template_files.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

// A new project may only go into a folder that does not exist yet or is empty.
Status check_new_or_empty(const std::string& path) {
  if (!platform::entry_info(path, platform::Links::Follow)) return ok_status();
  auto folder = platform::open_folder_at(path);
  if (!folder) return err("Cannot read '" + path + "': " + folder.error());
  auto entries = platform::list_folder(*folder);
  if (!entries || !entries->empty())
    return err("The folder '" + path + "' already exists and is not empty; choose a new or empty folder");
  return ok_status();
}

struct ResolvedTemplate {
  Template entry;
  const BuiltinTemplate* builtin = nullptr;
  fs::path folder;               // a user template's folder
  std::vector<fs::path> files;  // and its files, within the template bounds
};

Error beyond_bounds(const std::string& name, TemplateBound bound) {
  const std::string held = bound == TemplateBound::Files
                               ? "more than " + std::to_string(kTemplateFileLimit) + " files, too many"
                               : "more than " + std::to_string(kTemplateSizeLimit / 1'048'576) + " MB, too much";
  return err("The template '" + name + "' holds " + held + " to copy into a project");
}

// A user template is measured before a byte of it is read: one past the bounds that adding a
// template applies (a folder put into the templates folder by hand) is refused whole.
Result<ResolvedTemplate> resolve_template(const std::string& id, const std::optional<fs::path>& templates) {
  constexpr std::string_view kUser = "user:";
  if (id.compare(0, kUser.size(), kUser) == 0) {
    if (auto folder_name = single_name_component(std::string_view(id).substr(kUser.size()))) {
      if (!templates) return err("The user templates folder is not available");
      const fs::path folder = *templates / *folder_name;
      auto loaded = load_user_template(folder);
      if (!loaded) return err("Template '" + id.substr(kUser.size()) + "' not found");
      auto measured = measure_template_files(folder);
      if (!measured) return std::move(measured).take_error();
      if (measured->exceeded) return beyond_bounds(loaded->name, *measured->exceeded);
      return ResolvedTemplate{std::move(*loaded), nullptr, folder, std::move(measured->files)};
    }
  }
  if (const BuiltinTemplate* record = find_builtin(id)) return ResolvedTemplate{builtin_template(*record), record, {}, {}};
  return err("Unknown template '" + id + "'");
}

const TemplateVariant& choose_variant(const Template& t, const std::optional<Language>& language) {
  auto first_with = [&](std::optional<Language> wanted) -> const TemplateVariant* {
    for (const auto& v : t.variants)
      if (v.language == wanted) return &v;
    return nullptr;
  };
  if (language)
    if (const auto* v = first_with(language)) return *v;
  if (const auto* v = first_with(std::nullopt)) return *v;
  return t.variants.front();
}

// A main file named by template.json is used only when it is a plain relative name inside the
// project ("chapters/main.tex"): never an absolute path or one that climbs out with "..".
bool is_relative_inside(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  for (const auto& part : fs::path(name))
    if (part == "..") return false;
  return true;
}

Result<std::optional<std::string>> write_builtin(const BuiltinTemplate& record, const TemplateVariant& chosen,
                                                 const LanguageSelection& selection, const fs::path& project) {
  const BuiltinVariant* variant = &record.variants.front();
  for (const auto& v : record.variants)
    if (v.language == chosen.language) {
      variant = &v;
      break;
    }
  for (const auto& file : variant->files) {
    auto written = write_project_file(project, file.path, render_template(file.content, selection));
    if (!written) return std::move(written).take_error();
  }
  return std::optional<std::string>(std::string(variant->files.front().path));
}

Result<std::optional<std::string>> write_user(const ResolvedTemplate& resolved, const LanguageSelection& selection,
                                              const fs::path& project) {
  const std::vector<fs::path>* files = &resolved.files;
  // A file that grew since it was measured is read no further than what is left of the limit.
  std::uint64_t left = kTemplateSizeLimit;
  for (const auto& file : *files) {
    auto read = platform::read_whole_file(resolved.folder / file, {left, platform::Links::DoNotFollow});
    if (!read && read.failure().fault == platform::ReadFault::TooLarge)
      return beyond_bounds(resolved.entry.name, TemplateBound::Size);
    if (!read) return err("Cannot read '" + file.string() + "': " + read.error());
    left -= read->size();
    std::string bytes = std::move(read).value();
    if (resolved.entry.configurableLanguages && is_tex_source(file) && is_valid_utf8(bytes))
      bytes = render_template(bytes, selection);
    auto written = write_project_file(project, file.string(), bytes);
    if (!written) return std::move(written).take_error();
  }

  const UserTemplateMeta meta = read_template_meta(resolved.folder);
  if (meta.mainFile && is_relative_inside(*meta.mainFile) && platform::is_regular_file_followed(project / *meta.mainFile))
    return std::optional<std::string>(*meta.mainFile);
  auto found = find_main_file(project);
  if (!found) return std::move(found).take_error();
  if (*found) return *found;
  // The catalogue accepts a template by a .tex file in any letter case (THESIS.TEX); the main
  // file is found by the same rule among the files copied to the project's top level.
  for (const auto& file : *files)
    if (!file.has_parent_path() && has_tex_extension(file) && platform::is_regular_file_followed(project / file))
      return std::optional<std::string>(file.string());
  return err("The template contains no .tex file");
}

}  // namespace

Result<std::optional<std::string>> fill_new_project(const AppHandle& app, const CreateProjectOptions& options) {
  if (auto text = check_path_text(options.path); !text) return std::move(text).take_error();
  auto templates_dir = user_templates_dir(app);
  const std::optional<fs::path> templates =
      templates_dir ? std::optional<fs::path>(*templates_dir) : std::nullopt;

  auto fresh = check_new_or_empty(options.path);
  if (!fresh) return std::move(fresh).take_error();
  if (auto made = platform::make_folders(options.path); !made)
    return err("Failed to create project directory: " + made.error());

  auto resolved = resolve_template(options.template_id.value_or("article"), templates);
  if (!resolved) return std::move(resolved).take_error();

  const TemplateVariant& variant = choose_variant(resolved->entry, options.language);
  const Language main = variant.language.value_or(options.language.value_or(Language::En));
  const LanguageSelection selection = extra_languages(main, options.otherLanguages, variant.requiredLanguages);

  const fs::path project(options.path);
  return resolved->builtin ? write_builtin(*resolved->builtin, variant, selection, project)
                           : write_user(*resolved, selection, project);
}

Result<Project> create_project(const AppHandle& app, ProjectScope& scope, DbState& db,
                               const CreateProjectOptions& options) {
  auto main_file = fill_new_project(app, options);
  if (!main_file) return std::move(main_file).take_error();
  return set_root_and_record(scope, db, options.path, options.name, *main_file);
}

}  // namespace vellora
