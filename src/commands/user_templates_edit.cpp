// Adding a folder as a user template and deleting a user template (to the trash).
#include <mutex>

#include "base/json.h"
#include "base/utf8.h"
#include "commands/app_handle.h"
#include "commands/project.h"
#include "commands/template_files.h"
#include "commands/templates.h"
#include "modules/scope.h"
#include "platform/files.h"
#include "platform/trash.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

// Anything at all stands there: a file, a folder, or a link (even a dangling one).
bool something_exists(const fs::path& path) { return platform::entry_info(path, platform::Links::DoNotFollow).ok(); }

// Decodes one code point; `size` gets its length in bytes (the text is valid UTF-8).
char32_t decode_at(std::string_view text, size_t pos, size_t& size) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return size = 1, c;
  if (c < 0xE0) return size = 2, ((c & 0x1F) << 6) | (text[pos + 1] & 0x3F);
  if (c < 0xF0) return size = 3, ((c & 0x0F) << 12) | ((text[pos + 1] & 0x3F) << 6) | (text[pos + 2] & 0x3F);
  return size = 4, ((c & 0x07) << 18) | ((text[pos + 1] & 0x3F) << 12) | ((text[pos + 2] & 0x3F) << 6) |
                       (text[pos + 3] & 0x3F);
}

// The Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_unicode_space(std::string_view text) {
  size_t first = std::string_view::npos, last_end = 0;
  for (size_t pos = 0, size = 0; pos < text.size(); pos += size) {
    if (!is_unicode_space(decode_at(text, pos, size))) {
      if (first == std::string_view::npos) first = pos;
      last_end = pos + size;
    }
  }
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, last_end - first));
}

// A display name made safe as a folder name on every system.
std::string folder_name_for(std::string_view display) {
  std::string out;
  for (size_t pos = 0, size = 0; pos < display.size(); pos += size) {
    const char32_t c = decode_at(display, pos, size);
    const bool reserved = c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' ||
                          c == '?' || c == '*';
    const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    if (reserved || control) out += '_';
    else out.append(display.substr(pos, size));
  }
  const size_t begin = out.find_first_not_of(". ");
  if (begin == std::string::npos) return "template";
  const size_t end = out.find_last_not_of(". ");
  return out.substr(begin, end - begin + 1);
}

Error too_many_files() {
  return err("The folder holds more than " + std::to_string(kTemplateFileLimit) + " files, too many for a template");
}

Error too_large() {
  return err("The folder holds more than " + std::to_string(kTemplateSizeLimit / 1'048'576) +
             " MB, too much for a template");
}

std::string template_json_text(const std::optional<std::string>& main_file, const std::string& name) {
  auto quoted = [](const std::string& text) { return to_json_text(Json(text)); };
  return "{\n  \"mainFile\": " + (main_file ? quoted(*main_file) : std::string("null")) + ",\n  \"name\": " +
         quoted(name) + "\n}";
}

}  // namespace

std::optional<std::string> single_name_component(std::string_view text) {
  if (text.empty() || text.front() == '/' || text.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> names;
  size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    // "." counts only at the start; elsewhere it and empty parts fall away.
    if (part == "." && first) return std::nullopt;
    if (!part.empty() && part != ".") names.push_back(part);
    first = false;
    start = end + 1;
  }
  if (names.size() != 1 || names.front() == "..") return std::nullopt;
  return std::string(names.front());
}

Result<Template> add_user_template(const AppHandle& app, const std::string& source,
                                   const std::optional<std::string>& name) {
  if (auto text = check_path_text(source); !text) return std::move(text).take_error();
  auto templates = user_templates_dir(app);
  if (!templates) return std::move(templates).take_error();
  if (!platform::is_directory_followed(source)) return err("'" + source + "' is not a folder");
  auto canonical_source = platform::real_path(source);
  if (!canonical_source) return std::move(canonical_source).take_error();
  auto canonical_templates = platform::real_path(*templates);
  if (!canonical_templates) return std::move(canonical_templates).take_error();
  if (is_inside(*canonical_templates, *canonical_source) || is_inside(*canonical_source, *canonical_templates))
    return err("Choose a folder outside the templates folder");

  auto measured = measure_template_files(*canonical_source);
  if (!measured) return std::move(measured).take_error();
  if (measured->exceeded == TemplateBound::Files) return too_many_files();
  const std::vector<fs::path>* files = &measured->files;
  if (std::none_of(files->begin(), files->end(), [](const fs::path& p) { return has_tex_extension(p); }))
    return err("The folder contains no .tex file");
  if (measured->exceeded == TemplateBound::Size) return too_large();

  std::string display;
  if (name) display = trim_unicode_space(*name);
  if (display.empty()) {
    const std::string last = canonical_source->filename().string();
    display = last.empty() || !is_valid_utf8(last) ? "template" : last;
  }
  // Two additions at once would both find the same free name and copy into one folder.
  static std::mutex one_at_a_time;
  std::lock_guard adding(one_at_a_time);
  const std::string folder_name = folder_name_for(display);
  std::string candidate = folder_name;
  for (unsigned long counter = 2; something_exists(*templates / candidate); ++counter)
    candidate = folder_name + " (" + std::to_string(counter) + ")";
  const fs::path destination = *templates / candidate;

  // A file that grew since it was measured is read no further than what is left of the limit.
  std::uint64_t left = kTemplateSizeLimit;
  for (const auto& file : *files) {
    auto bytes = platform::read_whole_file(*canonical_source / file, {left, platform::Links::DoNotFollow});
    if (!bytes) {
      if (bytes.failure().fault == platform::ReadFault::TooLarge) return too_large();
      return err(bytes.error());
    }
    left -= bytes->size();
    auto written = write_project_file(destination, file.string(), *bytes);
    if (!written) return std::move(written).take_error();
  }

  // The main file: the one the folder would open on as a project, so a project made from the
  // template compiles its root and not a chapter; else the first .tex file in any letter case
  // (the rule the catalogue uses to accept the folder, so THESIS.TEX alone still counts).
  auto main_file = find_main_file(destination);
  if (!main_file) return std::move(main_file).take_error();
  if (!*main_file)
    for (const auto& file : *files)
      if (has_tex_extension(file)) {
        *main_file = to_forward_slashes(file);
        break;
      }
  auto meta_written = write_bytes(destination / "template.json", template_json_text(*main_file, display));
  if (!meta_written) return std::move(meta_written).take_error();

  auto loaded = load_user_template(destination);
  if (!loaded) return err("Could not read the new template");
  return std::move(*loaded);
}

Status delete_user_template(const AppHandle& app, const std::string& id) {
  auto templates = user_templates_dir(app);
  if (!templates) return std::move(templates).take_error();
  constexpr std::string_view kPrefix = "user:";
  const std::optional<std::string> folder =
      id.compare(0, kPrefix.size(), kPrefix) == 0 ? single_name_component(std::string_view(id).substr(kPrefix.size()))
                                                  : std::nullopt;
  if (!folder) return err("'" + id + "' is not a user template");
  const fs::path target = *templates / *folder;
  if (!platform::is_directory_followed(target)) return err("Template '" + id.substr(kPrefix.size()) + "' not found");
  auto trashed = platform::move_to_trash(target);
  if (!trashed) return err("Could not delete the template: " + trashed.error());
  return ok_status();
}

}  // namespace vellora
