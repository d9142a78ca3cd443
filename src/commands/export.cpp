#include "commands/export.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "base/os_error.h"
#include "base/runtime.h"
#include "base/utf8.h"
#include "modules/build_artifacts.h"
#include "modules/scope.h"
#include "modules/url.h"
#include "modules/zip.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// A name as an archive entry component. Undecodable bytes become U+FFFD; so does every
// character an extractor could read as a separator or a drive, so that no entry name can
// climb out of the folder it is extracted into.
std::string entry_component(const std::string& raw, bool first) {
  std::string text = sanitize_utf8(raw);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool drive_colon = first && i == 1 && c == ':' &&
                             ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    if (c == '\\' || drive_colon) out += kReplacement;
    else out += c;
  }
  return out;
}

std::string join_entry_name(const std::vector<std::string>& components) {
  std::string name;
  for (const auto& c : components) {
    if (!name.empty()) name += '/';
    name += c;
  }
  return name;
}

bool is_skipped_name(const std::string& name) { return name.empty() || name[0] == '.' || name == "node_modules"; }

struct WalkedFile {
  std::vector<std::string> components;  // entry name components, the sort key
  ArchiveFile file;
};

// "pdf" in any letter case after the last "." of the last component. A name whose only "." is
// its first character has no extension.
bool has_pdf_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return false;
  const std::string ext = name.substr(dot + 1);
  if (ext.size() != 3) return false;
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return lower(ext[0]) == 'p' && lower(ext[1]) == 'd' && lower(ext[2]) == 'f';
}

// Every PDF begins so; a file that does not is something else named .pdf.
constexpr std::string_view kPdfHeader = "%PDF-";

Error cannot_read_pdf(const Error& why) { return err("Cannot read the PDF: " + plain_reason(why)); }

// The PDF `requested` of the project, open at its first byte once it is known to begin as a PDF.
Result<platform::ReadableFile> open_pdf(const fs::path& root, const std::string& requested) {
  auto resolved = resolve_in_project(root, requested);
  if (!resolved) return std::move(resolved).take_error();
  const std::string shown = "'" + project_name(root, requested, *resolved) + "'";
  if (!has_pdf_extension(*resolved)) return err("Only a PDF can be saved this way");
  auto opened = platform::open_beneath(root, *resolved);
  if (!opened) {
    switch (opened.failure().fault) {
      case platform::ReadFault::Missing: return err("There is no PDF yet. Compile the document first.");
      case platform::ReadFault::NotAFile: return err(shown + " is not a file");
      default: return cannot_read_pdf(opened.failure());
    }
  }
  std::string head(kPdfHeader.size(), '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    auto n = platform::read_some(*opened, head.data() + got, head.size() - got);
    if (!n) return cannot_read_pdf(n.failure());
    if (*n == 0) break;
    got += *n;
  }
  if (head.substr(0, got) != kPdfHeader)
    return err(shown + " is not a PDF file (it does not begin with " + std::string(kPdfHeader) +
               "), so it was not saved");
  if (auto back = platform::rewind(*opened); !back) return cannot_read_pdf(back.failure());
  return std::move(opened).value();
}

}  // namespace

Result<std::vector<ArchiveFile>> collect_archive_files(const fs::path& root) {
  struct Pending {
    fs::path dir;
    std::vector<std::string> components;
  };
  std::vector<Pending> pending{{root, {}}};
  std::vector<WalkedFile> walked;
  std::uint64_t total = 0;

  while (!pending.empty()) {
    Pending folder = std::move(pending.back());
    pending.pop_back();
    const auto cannot_read = [&](const Error& why) {
      const std::string shown = folder.components.empty() ? "the project folder" : join_entry_name(folder.components);
      return err("Cannot read " + shown + ": " + plain_reason(why));
    };
    auto opened = platform::open_folder_at(folder.dir);
    if (!opened) return cannot_read(opened.failure());
    auto entries = platform::list_folder(*opened);
    if (!entries) return cannot_read(entries.failure());
    for (const auto& entry : *entries) {
      const std::string& name = entry.name;
      if (is_skipped_name(name)) continue;
      // Links are looked at, never through; an entry that vanished meanwhile is skipped.
      auto info = platform::entry_info(*opened, name, platform::Links::DoNotFollow);
      if (!info || info->kind == platform::EntryKind::Link) continue;
      auto components = folder.components;
      components.push_back(entry_component(name, components.empty()));
      if (info->kind == platform::EntryKind::Folder) {
        pending.push_back({folder.dir / name, std::move(components)});
        continue;
      }
      // Pipes, sockets and devices have no content to save (reading a pipe would wait forever).
      if (info->kind != platform::EntryKind::File) continue;
      if (is_build_artifact(name)) continue;
      total += info->size;
      if (total > kExportSizeLimit) return err("The project is larger than 200 MB");
      walked.push_back({std::move(components), {folder.dir / name, {}, info->size, info->modified.seconds}});
    }
  }
  if (walked.empty()) return err("The project has no files to save");

  // Component by component, by bytes: a/z.tex before a.tex, B.tex before a.tex.
  std::sort(walked.begin(), walked.end(),
            [](const WalkedFile& a, const WalkedFile& b) { return a.components < b.components; });
  std::vector<ArchiveFile> files;
  files.reserve(walked.size());
  for (auto& w : walked) {
    w.file.entry_name = join_entry_name(w.components);
    files.push_back(std::move(w.file));
  }
  return files;
}

Result<std::string> build_project_zip(const fs::path& root) {
  auto files = collect_archive_files(root);
  if (!files) return std::move(files).take_error();
  ZipWriter zip;
  if (auto ready = zip.ready(); !ready) return err("Cannot finish the ZIP: " + ready.error());
  for (const auto& file : *files) {
    if (auto added = zip.add_file(file.entry_name, file.path, file.size, file.modified); !added)
      return std::move(added).take_error();
  }
  return zip.finish();
}

Result<fs::path> export_destination(const std::string& dest) {
  auto url = parse_url(dest);
  // A one-letter "scheme" is a drive letter: C:\x.zip is a path.
  if (!url || url->scheme.size() < 2) return fs::path(dest);
  if (url->scheme != "file") return err("cannot use a URL to load files on desktop and iOS");
  // Only this machine's files: no host other than localhost, no NUL that would cut the path short.
  if (url->host && !url->host->empty() && *url->host != "localhost") return err("invalid file URL");
  std::string path;
  for (const auto& segment : url->path) {
    const std::string decoded = percent_decode(segment);
    if (decoded.find('\0') != std::string::npos) return err("invalid file URL");
    path += '/';
    path += decoded;
  }
  if (path.empty()) path = "/";
  return fs::path(path);
}

namespace {

Error cannot_write(const platform::WriteError& failure) {
  const bool creating = failure.fault == platform::WriteFault::Create;
  return err((creating ? "Cannot create the file: " : "Cannot write the file: ") + plain_reason(failure));
}

// The file that `dest` names, which must be absolute: a relative path would land wherever the
// program happens to run.
Result<fs::path> absolute_destination(const std::string& dest) {
  auto path = export_destination(dest);
  if (!path) return err("Cannot create the file: " + path.error());
  if (!path->is_absolute()) return err("Cannot create the file: '" + dest + "' is not an absolute path");
  return path;
}

// Copied piece by piece, never held whole: a PDF may be large, and a file named .pdf may be
// anything at all.
Result<std::uint64_t> copy_pdf(const fs::path& root, const std::string& requested, const std::string& dest) {
  auto opened = open_pdf(root, requested);
  if (!opened) return std::move(opened).take_error();
  auto path = absolute_destination(dest);
  if (!path) return std::move(path).take_error();
  auto copied = platform::replace_file_atomically(*path, *opened);
  if (!copied) return cannot_write(copied.failure());
  return opened->offset;
}

}  // namespace

Result<std::uint64_t> write_export(const std::string& dest, const std::string& bytes) {
  auto path = absolute_destination(dest);
  if (!path) return std::move(path).take_error();
  // Replaced as a whole: a failed write leaves the earlier file as it was, not a cut archive.
  auto written = platform::replace_file_atomically(*path, bytes);
  if (!written) return cannot_write(written.failure());
  return static_cast<std::uint64_t>(bytes.size());
}

Result<std::uint64_t> export_project(ProjectScope& scope, Runtime& runtime, const ExportKind& kind,
                                     const std::string& dest) {
  if (auto text = check_path_text(dest); !text) return err("Cannot create the file: " + text.error());
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  try {
    if (kind.variant == ExportKind::Variant::Pdf)
      return runtime.blocking([&] { return copy_pdf(*root, kind.path, dest); });
    auto bytes = runtime.blocking([&] { return build_project_zip(*root); });
    if (!bytes) return std::move(bytes).take_error();
    return write_export(dest, *bytes);
  } catch (const std::exception& e) {
    return err(std::string("the export task failed: ") + e.what());
  }
}

}  // namespace vellora
