#include "commands/synctex.h"

#include <algorithm>
#include <map>

#include "base/utf8.h"
#include "modules/number_text.h"
#include "modules/synctex_native.h"
#include "platform/files.h"
#include "platform/process.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool stat_ok(const fs::path& path, bool regular_only) {
  auto info = platform::entry_info(path, platform::Links::Follow);
  return info && (!regular_only || info->kind == platform::EntryKind::File);
}

SyncTexError failed(Error error) { return SyncTexError{std::move(error)}; }

// The PDF's folder, or "Invalid PDF path".
Result<fs::path> pdf_folder(const fs::path& pdf) {
  fs::path folder = pdf.parent_path();
  if (folder.empty() || !pdf.has_filename()) return err("Invalid PDF path");
  return folder;
}

// The names under which the program may know `source`: its full path, then, for a source below
// the PDF's folder, its path relative to that folder in the forms engines write.
std::vector<std::string> tool_source_names(const fs::path& source, const fs::path& pdf_dir) {
  std::vector<std::string> names{display_path(source)};
  if (source == pdf_dir || !is_inside(pdf_dir, source)) return names;
  std::string rel;
  auto component = source.begin();
  for (auto it = pdf_dir.begin(); it != pdf_dir.end(); ++it)
    if (!it->empty()) ++component;
  for (; component != source.end(); ++component) {
    if (component->empty()) continue;
    if (!rel.empty()) rel += '/';
    rel += sanitize_utf8(component->native());
  }
  std::string slashed = rel;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  names.push_back("./" + slashed);
  names.push_back(slashed);
  names.push_back(rel);
  return names;
}

// The boxes of the program's answer that lie on the page of its first box.
std::vector<ForwardBox> first_page_boxes(const std::vector<ToolRecord>& records) {
  std::vector<ForwardBox> boxes;
  for (const auto& record : records) {
    auto box = tool_record_to_box(record);
    if (!box) continue;
    if (boxes.empty() || box->page == boxes.front().page) boxes.push_back(*box);
  }
  return boxes;
}

std::optional<std::int64_t> tool_integer(const ToolRecord& record, std::string_view key) {
  auto value = tool_value(record, key);
  if (!value) return std::nullopt;
  return number_text::parse_i64(number_text::trim(*value));
}

struct NamedLine {
  std::string name;  // as the program or the data wrote it
  std::uint32_t line = 0;
  std::optional<std::uint32_t> column;
};

// The first `edit` record with an input and a line of at least 1 that the input has.
std::optional<NamedLine> tool_position(const std::vector<ToolRecord>& records, const SyncTexLineCheck& line_exists) {
  for (const auto& record : records) {
    auto input = tool_value(record, "Input");
    auto line = tool_integer(record, "Line");
    if (!input || !line || *line <= 0) continue;
    NamedLine found{std::string(number_text::trim(*input)), static_cast<std::uint32_t>(*line), std::nullopt};
    if (!line_exists(found.name, found.line)) continue;
    if (auto column = tool_integer(record, "Column"); column && *column >= 0)
      found.column = static_cast<std::uint32_t>(*column);
    return found;
  }
  return std::nullopt;
}

// The largest source file whose lines are counted; a larger one is not judged.
constexpr std::uint64_t kMaxCountedSource = std::uint64_t{64} << 20;

// Whether the files of the project that inputs name have the lines that records give them. Each
// file is read once per search, however many names lead to it (a name is resolved as its path
// with "." and ".." taken away, as resolve_in_project takes them); a file that is not in the
// project or cannot be read is not judged here (the answer then says where it lies, or the editor
// says why it cannot open it).
class ProjectLines {
 public:
  ProjectLines(fs::path root, fs::path pdf_dir) : root_(std::move(root)), pdf_dir_(std::move(pdf_dir)) {}

  bool has(std::string_view name, std::uint32_t line) {
    auto known = by_name_.find(name);
    if (known == by_name_.end()) known = by_name_.emplace(std::string(name), count(name)).first;
    return !known->second || line <= *known->second;
  }

 private:
  using Count = std::optional<std::uint64_t>;
  fs::path root_, pdf_dir_;
  std::map<std::string, Count, std::less<>> by_name_;
  std::map<fs::path, Count> by_path_;

  // The lines of the file, an empty last line after a final line end included.
  Count count(std::string_view name) {
    const fs::path path = synctex_name_path(pdf_dir_, name).lexically_normal();
    if (auto known = by_path_.find(path); known != by_path_.end()) return known->second;
    Count lines;
    if (auto file = resolve_in_project(root_, sanitize_utf8(path.native())))
      if (auto text = platform::read_whole_file(*file, {kMaxCountedSource}))
        lines = static_cast<std::uint64_t>(std::count(text->begin(), text->end(), '\n')) + 1;
    by_path_.emplace(path, lines);
    return lines;
  }
};

}  // namespace

std::optional<std::string_view> tool_value(const ToolRecord& record, std::string_view key) {
  for (const auto& [k, v] : record)
    if (k == key) return std::string_view(v);
  return std::nullopt;
}

Result<fs::path> find_synctex_data(const fs::path& root, const std::string& pdf_path) {
  auto pdf = resolve_in_project(root, pdf_path);
  if (!pdf) return pdf;
  const std::string extension = pdf->extension().native();  // ".pdf", or empty for ".pdf" itself
  if (extension.size() < 2 || !equals_ignoring_ascii_case(std::string_view(extension).substr(1), "pdf"))
    return err("'" + pdf_path + "' is not a PDF file");
  if (stat_ok(fs::path(*pdf).replace_extension("synctex.gz"), true) ||
      stat_ok(fs::path(*pdf).replace_extension("synctex"), false))
    return pdf;
  return err("No SyncTeX data for this PDF. Compile the document first.");
}

bool tool_may_read(const fs::path& pdf, SyncTexState& state) {
  const fs::path gz = fs::path(pdf).replace_extension("synctex.gz"), plain = fs::path(pdf).replace_extension("synctex");
  for (const fs::path& file : {gz, plain})
    if (stat_ok(file, false) && !stat_ok(file, true)) return false;
  if (stat_ok(gz, true) && stat_ok(plain, false)) return false;  // it would read the plain file
  if (!platform::find_program("synctex")) return false;
  const auto judged = state.readings.judge(pdf);
  if (judged.size == SyncTexReadings::Size::Large) return false;
  // A file cut in its trailer is one the program may still answer from.
  return !judged.refusal || !is_size_refusal(*judged.refusal);
}

std::optional<std::string> run_synctex_tool(const std::vector<std::string>& args, const fs::path& folder) {
  platform::SpawnRequest request{"synctex", args, folder, {}, std::nullopt};
  request.error_output_discarded = true;
  auto run = platform::run_captured(request, platform::kToolTimeLimit, platform::OutputLimits{kMaxToolOutput, 0, true});
  if (!run || run->exit_code != 0 || run->stdout_cut) return std::nullopt;
  return std::move(run->stdout_text);
}

std::vector<ToolRecord> parse_synctex_tool_output(std::string_view text) {
  std::vector<ToolRecord> records;
  bool inside = false;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    line = number_text::trim_end(line);  // also drops the "\r" of a "\r\n" line end
    if (line == "SyncTeX result end") break;
    if (line == "SyncTeX result begin") {
      inside = true;
      continue;
    }
    if (!inside) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key(line.substr(0, colon)), value(line.substr(colon + 1));
    if (key == "Output") records.emplace_back();
    if (records.empty()) continue;
    records.back().emplace_back(std::move(key), std::move(value));
  }
  return records;
}

std::optional<ForwardBox> tool_record_to_box(const ToolRecord& record) {
  auto number = [&](std::string_view key) -> std::optional<double> {
    auto value = tool_value(record, key);
    return value ? number_text::parse_f64(number_text::trim(*value)) : std::nullopt;
  };
  auto page_text = tool_value(record, "Page");
  auto page = page_text ? number_text::parse_u32(number_text::trim(*page_text)) : std::nullopt;
  auto h = number("h"), v = number("v");
  if (!page || !h || !v) return std::nullopt;
  return ForwardBox{*page, *h, *v, number("W").value_or(0.0), number("H").value_or(0.0)};
}

Result<std::vector<ForwardBox>, SyncTexError> synctex_forward(ProjectScope& scope, SyncTexState& state,
                                                              const std::string& pdf_path, const std::string& source_path,
                                                              std::uint32_t line, std::optional<std::uint32_t> column,
                                                              bool wait_for_reading) {
  auto root = current_root(scope);
  if (!root) return failed(std::move(root).take_error());
  auto pdf = find_synctex_data(*root, pdf_path);
  if (!pdf) return failed(std::move(pdf).take_error());
  auto source = resolve_in_project(*root, source_path);
  if (!source) return failed(std::move(source).take_error());
  auto pdf_dir = pdf_folder(*pdf);
  if (!pdf_dir) return failed(std::move(pdf_dir).take_error());

  const std::string where = std::to_string(line) + ":" + std::to_string(column.value_or(0)) + ":";
  const bool ask_tool = tool_may_read(*pdf, state);
  for (const auto& name : ask_tool ? tool_source_names(*source, *pdf_dir) : std::vector<std::string>{}) {
    auto output = run_synctex_tool({"view", "-i", where + name, "-o", display_path(*pdf)}, *pdf_dir);
    if (!output) break;
    auto boxes = first_page_boxes(parse_synctex_tool_output(*output));
    if (!boxes.empty()) return boxes;
  }

  auto read = state.readings.data_for(*pdf, forward_search_needs(*pdf_dir, *source), wait_for_reading);
  if (!read) return std::move(read).take_error();
  const std::string key = synctex_source_key(*source);
  auto tags = read->whole ? read->whole->inputs.tags_for(key) : input_tags_for_source(read->own, *pdf_dir, key);
  return native_forward_search(read->data(), std::move(tags), line);
}

Result<std::optional<SourcePosition>, SyncTexError> synctex_inverse(ProjectScope& scope, SyncTexState& state,
                                                                    const std::string& pdf_path, std::uint32_t page,
                                                                    double x, double y, bool wait_for_reading) {
  auto root = current_root(scope);
  if (!root) return failed(std::move(root).take_error());
  auto pdf = find_synctex_data(*root, pdf_path);
  if (!pdf) return failed(std::move(pdf).take_error());
  auto pdf_dir = pdf_folder(*pdf);
  if (!pdf_dir) return failed(std::move(pdf_dir).take_error());

  std::optional<NamedLine> found;
  const std::string point = std::to_string(page) + ":" + number_text::fixed(x, 2) + ":" + number_text::fixed(y, 2) +
                            ":" + display_path(*pdf);
  std::optional<std::string> output;
  if (tool_may_read(*pdf, state)) output = run_synctex_tool({"edit", "-o", point}, *pdf_dir);
  ProjectLines lines(*root, *pdf_dir);
  const SyncTexLineCheck line_exists = [&](std::string_view name, std::uint32_t line) { return lines.has(name, line); };
  if (output) {
    // The program's answer is final, even when it names nothing.
    found = tool_position(parse_synctex_tool_output(*output), line_exists);
  } else {
    auto read = state.readings.data_for(*pdf, inverse_search_needs(page), wait_for_reading);
    if (!read) return std::move(read).take_error();
    if (auto hit = native_inverse_search(read->data(), page, x, y, line_exists))
      found = NamedLine{hit->input, hit->line, std::nullopt};
  }
  if (!found) return std::optional<SourcePosition>();

  const fs::path file = synctex_name_path(*pdf_dir, found->name);
  auto resolved = resolve_in_project(*root, sanitize_utf8(file.native()));
  if (!resolved)
    return failed(err("This part of the PDF comes from '" + found->name + "', which is outside the project"));
  return std::optional<SourcePosition>(SourcePosition{display_path(*resolved), found->line, found->column});
}

}  // namespace vellora
