#pragma once
// Saving the open project elsewhere: the whole project as a ZIP archive, or one of its PDFs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace vellora {

struct ProjectScope;
class Runtime;

struct ExportKind {
  enum class Variant { Zip, Pdf };
  Variant variant = Variant::Zip;
  std::string path;  // Pdf: the PDF, relative to the project root or absolute
};

// Counted file content above which a project is not archived (200 MiB).
inline constexpr std::uint64_t kExportSizeLimit = 200ull * 1024 * 1024;

// One file of the archive: where it is and the entry name it gets.
struct ArchiveFile {
  std::filesystem::path path;
  std::string entry_name;
  std::uint64_t size = 0;      // as the folder listing reported it
  std::int64_t modified = 0;   // its modification time, seconds since 1970, as listed
};

// The files of the project that go into the archive, in archive order. Dot names, node_modules,
// links and build outputs stay out; fails above the size limit or when nothing is left.
Result<std::vector<ArchiveFile>> collect_archive_files(const std::filesystem::path& root);

// The project as ZIP bytes.
Result<std::string> build_project_zip(const std::filesystem::path& root);

// The file that `dest` (a path, or a file: URL) names.
Result<std::filesystem::path> export_destination(const std::string& dest);

// Creates or truncates the destination and writes `bytes` to it; answers the count written.
Result<std::uint64_t> write_export(const std::string& dest, const std::string& bytes);

// The command. A ZIP is built on the blocking pool, then written to `dest`; a PDF (a file of the
// project named .pdf that begins as a PDF does) is copied there on the blocking pool, piece by
// piece.
Result<std::uint64_t> export_project(ProjectScope& scope, Runtime& runtime, const ExportKind& kind,
                                     const std::string& dest);

}  // namespace vellora
