#include "commands/cloud_remote_compile.h"

#include <cerrno>
#include <filesystem>

#include "base/os_error.h"
#include "base/utf8.h"
#include "commands/cloud_files.h"
#include "commands/problem_places.h"
#include "modules/base64.h"
#include "modules/gzip.h"
#include "modules/texlog.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;
namespace {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t found = text.find(from, start);
    if (found == std::string_view::npos) break;
    out.append(text.substr(start, found - start));
    out.append(to);
    start = found + from.size();
  }
  out.append(text.substr(start));
  return out;
}

// Uncompressed SyncTeX data beyond this is refused rather than held in memory.
constexpr std::size_t kSynctexLimit = std::size_t(1) << 30;

std::string stem_of(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::uint64_t duration_of(const Json& reply) {
  if (!reply.is_object()) return 0;
  auto it = reply.find("duration_ms");
  if (it == reply.end()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return 0;
}

std::optional<std::string> string_member(const Json& reply, const char* key) {
  if (!reply.is_object()) return std::nullopt;
  auto it = reply.find(key);
  if (it == reply.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A diagnostic's file as the project has it: "./" prefixes dropped, joined to the source folder,
// shown as the full path when it names an existing file; otherwise kept as parsed.
void localise_file(std::optional<std::string>& file, const fs::path& source_folder) {
  if (!file) return;
  std::string_view rest = *file;
  while (rest.substr(0, 2) == "./") rest.remove_prefix(2);
  const fs::path joined = source_folder / fs::path(std::string(rest));
  auto info = platform::entry_info(joined, platform::Links::Follow);
  if (!info || info->kind != platform::EntryKind::File) return;
  auto canonical = platform::real_path(joined);
  *file = display_path(canonical ? *canonical : joined);
}

// The source's path below the root as the server names it ("chapters/one.tex"). The source must
// lie below the root; the root itself would put the PDF beside the project.
Result<std::string> server_main_file(const fs::path& root, const fs::path& source) {
  const fs::path relative = source.lexically_relative(root);
  if (!is_inside(root, source) || source == root || relative.empty() || relative == ".")
    return err("Source file is outside the project");
  std::string main;
  for (const auto& part : relative) {
    if (!main.empty()) main += "/";
    main += sanitize_utf8(part.string());
  }
  return main;
}

// Where the server compiled and where that is here, for the paths in its log and SyncTeX data.
struct ServerPaths {
  std::string workdir;
  std::string local_root;
};

Error cannot_save_pdf(const Error& why) { return err("Cannot save the PDF: " + plain_reason(why)); }

// The server's PDF and SyncTeX data written beside the source, reached from the root without
// following a link; each file is replaced as a whole, so the preview never reads a cut PDF.
Status save_server_pdf(const Json& reply, const std::string& pdf_data, const fs::path& root, const fs::path& pdf_path,
                       const fs::path& synctex_path, const ServerPaths& paths) {
  auto pdf = base64_decode(pdf_data);
  if (!pdf) return err("Server sent a corrupt PDF");
  auto folder = platform::open_folder_beneath(root, pdf_path.parent_path(), false);
  if (!folder) return cannot_save_pdf(folder.failure());
  const std::string pdf_name = pdf_path.filename().string();
  auto existing = platform::entry_info(*folder, pdf_name, platform::Links::DoNotFollow);
  if (existing && existing->kind == platform::EntryKind::Link) return cannot_save_pdf(os_error(ELOOP));
  auto written = platform::replace_file_atomically(*folder, pdf_name, *pdf);
  if (!written) return cannot_save_pdf(written.failure());
  std::optional<std::string> synctex;
  if (auto synctex_data = string_member(reply, "synctex"))
    synctex = store_server_synctex(*synctex_data, paths.workdir, paths.local_root);
  // No SyncTeX file of an older run may stay beside the new PDF.
  const std::string synctex_name = synctex_path.filename().string();
  if (!synctex || !platform::replace_file_atomically(*folder, synctex_name, *synctex).ok())
    (void)platform::remove_entry(*folder, synctex_name);
  return ok_status();
}

}  // namespace

std::string rewrite_server_paths(std::string_view text, std::string_view workdir, std::string_view local) {
  if (workdir.empty()) return std::string(text);
  const std::string local_slash = replace_all(local, "\\", "/");
  if (workdir.find('\\') == std::string_view::npos) return replace_all(text, workdir, local_slash);
  const std::string first = replace_all(text, workdir, local);
  return replace_all(first, replace_all(workdir, "\\", "/"), local_slash);
}

std::optional<std::string> store_server_synctex(std::string_view data, std::string_view workdir, std::string_view local) {
  auto bytes = base64_decode(data);
  if (!bytes) return std::nullopt;
  auto text = gunzip(*bytes, kSynctexLimit);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto packed = gzip(rewrite_server_paths(*text, workdir, local), 6);
  if (!packed || packed->size() < 10) return std::nullopt;
  // The header names no operating system (255), so the file is the same wherever it is made.
  (*packed)[9] = static_cast<char>(0xFF);
  return std::move(*packed);
}

Result<CompileResult> remote_compile(ProjectScope& scope, const ServerAuth& auth, const std::string& source_path,
                                     const std::string& engine) {
  auto root_result = current_root(scope);
  if (!root_result) return std::move(root_result).take_error();
  const fs::path root = *root_result;
  auto source_result = resolve_in_project(root, source_path);
  if (!source_result) return std::move(source_result).take_error();
  const fs::path source = *source_result;
  if (!source.has_parent_path() || !source.has_filename() || source.filename() == "..") return err("Invalid source file");
  const fs::path source_folder = source.parent_path();
  const std::string stem = stem_of(sanitize_utf8(source.filename().string()));
  const fs::path pdf_path = source_folder / (stem + ".pdf");
  const fs::path synctex_path = source_folder / (stem + ".synctex.gz");

  auto main = server_main_file(root, source);
  if (!main) return std::move(main).take_error();

  auto files = collect_project_files(root, {pdf_path});
  if (!files) return std::move(files).take_error();
  Json request = Json::object();
  request["engine"] = engine;
  request["files"] = wire_files_to_json(*files);
  request["main"] = *main;
  request["synctex"] = true;
  auto reply_result = call_server_json(HttpMethod::Post, auth, "/v1/compile", &request, ServerWait::Transfer);
  if (!reply_result) return std::move(reply_result).take_error();
  const Json& reply = reply_result->value;

  const std::string workdir = string_member(reply, "workdir").value_or("");
  const bool timed_out = reply.is_object() && reply.contains("timed_out") && reply["timed_out"].is_boolean() &&
                         reply["timed_out"].get<bool>();
  const std::string local_root = display_path(root);
  const std::string log = rewrite_server_paths(string_member(reply, "log").value_or(""), workdir, local_root);

  CompileResult result;
  std::optional<Diagnostic> cut_pdf;
  if (auto pdf_data = string_member(reply, "pdf")) {
    auto saved = save_server_pdf(reply, *pdf_data, root, pdf_path, synctex_path, {workdir, local_root});
    if (!saved) return std::move(saved).take_error();
    // Judged as written: the server's engine may have run out of disk as one here can.
    cut_pdf = cut_pdf_error(pdf_path);
    if (!cut_pdf) result.outputPdf = display_path(pdf_path);
  }

  result.diagnostics = parse_tex_log(log);
  for (auto& diagnostic : result.diagnostics) localise_file(diagnostic.file, source_folder);
  mark_files_outside(result.diagnostics, root);
  if (cut_pdf) result.diagnostics.push_back(*cut_pdf);
  derive_errors_and_warnings(result);
  result.success = result.success && !timed_out;
  result.log = "[Compiled on the server " + trim_white_space(auth.url) + "]\n" + log;
  result.cancelled = false;
  result.timedOut = timed_out;
  result.durationMs = duration_of(reply);
  return result;
}

}  // namespace vellora
