// The export command: argument decoding, the PDF copy and the destination.
#include "commands/export.h"
#include <fstream>

#include "modules/scope.h"
#include "support/memory_limit.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

// Kind is decoded as an internally tagged enum: an object whose own "kind" field names zip or pdf,
// pdf also needing a string path, or an array whose first element is the tag and the rest the
// variant's fields, so ["pdf","a.pdf","b"] has 2 fields where 1 is expected. Unknown fields such
// as a zip's path are ignored, and the missing project is reported only once both keys decode.
TEST(ExportCommand, ArgumentErrorsNameTheKeyAndTheReadersComplaint) {
  TestApp t;
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {R"({"dest":"/tmp/x"})", "invalid args `kind` for command `export_project`: command export_project missing required key kind"},
      {R"({"kind":{"kind":"zip"}})", "invalid args `dest` for command `export_project`: command export_project missing required key dest"},
      {R"({"kind":"zip","dest":"/tmp/x"})", "invalid args `kind` for command `export_project`: invalid type: string \"zip\", expected internally tagged enum ExportKind"},
      {R"({"kind":{},"dest":"/tmp/x"})", "invalid args `kind` for command `export_project`: missing field `kind`"},
      {R"({"kind":[],"dest":"/tmp/x"})", "invalid args `kind` for command `export_project`: missing field `kind`"},
      {R"({"kind":{"kind":5},"dest":"/tmp/x"})", "invalid args `kind` for command `export_project`: invalid type: integer `5`, expected variant identifier"},
      {R"({"kind":{"kind":"tar"},"dest":"/tmp/x"})", "invalid args `kind` for command `export_project`: unknown variant `tar`, expected `zip` or `pdf`"},
      {R"({"kind":{"kind":"pdf"},"dest":"/tmp/x"})", "invalid args `kind` for command `export_project`: missing field `path`"},
      {R"({"kind":{"kind":"pdf","path":1},"dest":"/tmp/x"})", "invalid args `kind` for command `export_project`: invalid type: integer `1`, expected a string"},
      {R"({"kind":["pdf"],"dest":"/tmp/x"})", "invalid args `kind` for command `export_project`: invalid length 0, expected struct variant ExportKind::Pdf with 1 element"},
      {R"({"kind":["pdf","a.pdf","b"],"dest":"/tmp/x"})", "invalid args `kind` for command `export_project`: invalid length 2, expected 1 element in sequence"},
      {R"({"kind":["zip","x","y"],"dest":"/tmp/x"})", "invalid args `kind` for command `export_project`: invalid length 2, expected 0 elements in sequence"},
      // `kind` is decoded first, so its complaint wins over the one about `dest`.
      {R"({"kind":{"kind":"tar"},"dest":3})", "invalid args `kind` for command `export_project`: unknown variant `tar`, expected `zip` or `pdf`"},
      {R"({"kind":{"kind":"zip"},"dest":3})", "invalid args `dest` for command `export_project`: invalid type: integer `3`, expected a string representing an file URL or a path"},
      // Decoded, then refused for want of a project.
      {R"({"kind":{"kind":"zip","path":"ignored"},"dest":"/tmp/x"})", "No project is open"},
      {R"({"kind":["pdf","main.pdf"],"dest":"/tmp/x"})", "No project is open"},
  };
  // No root is set on this app, so every case that decodes ends in "No project is open".
  for (const auto& c : cases) EXPECT_EQ(error_of(call(t.app, "export_project", c.args)), c.message) << c.args;
}

TEST(ExportCommand, PdfKindCopiesOnlyAnExistingPdfOfTheProject) {
  TestApp t;
  TempDir project, out;
  std::string pdf = "%PDF-1.7\n";
  // Every byte value 0 to 255 follows the header, so any altered, dropped or translated byte shows
  // in the comparison; the whole is 9 + 256 = 265 bytes.
  for (int i = 0; i < 256; ++i) pdf += static_cast<char>(i);  // binary content stays as it is
  write_text(project / "Main.PDF", pdf);
  // Decoys: names near the .pdf ending, a bare ".pdf", a folder named like a PDF and a PDF outside
  // the project.
  write_text(project / "main.pdf.bak", "x");
  write_text(project / ".pdf", "x");
  write_text(project / "notes.pd", "x");
  fs::create_directory(project / "folder.pdf");
  write_text(out / "elsewhere.pdf", "x");
  ASSERT_TRUE(set_root(t.app.scope, project.path().string()).ok());

  const fs::path dest = out / "saved.pdf";
  // Builds {"kind":{"kind":"pdf","path":...},"dest":...} with dest fixed, so every later refusal
  // can be checked against the first copy.
  const auto pdf_args = [&](const std::string& path) {
    return to_json_text(Json{{"kind", {{"kind", "pdf"}, {"path", path}}}, {"dest", dest.string()}});
  };
  // The reply's value is the count of bytes written, 265 here; the uppercase extension of Main.PDF
  // is accepted.
  EXPECT_EQ(value_of(call(t.app, "export_project", pdf_args("Main.PDF"))), pdf.size());
  EXPECT_EQ(read_text(dest), pdf);
  // A path inside the project works when given absolute as well as relative.
  EXPECT_EQ(value_of(call(t.app, "export_project", pdf_args((project / "Main.PDF").string()))), pdf.size());

  struct Case {
    std::string path;
    std::string message;
  };
  // The extension is checked first, so main.pdf.bak, .pdf and notes.pd are refused as not PDFs; a
  // missing file, at the root or below, gets the compile hint; a path that climbs out through the
  // parent folder is refused with the path quoted as given.
  const Case refused[] = {
      {"main.pdf.bak", "Only a PDF can be saved this way"},
      {".pdf", "Only a PDF can be saved this way"},
      {"notes.pd", "Only a PDF can be saved this way"},
      {"main.pdf", "There is no PDF yet. Compile the document first."},
      {"build/main.pdf", "There is no PDF yet. Compile the document first."},
      {"folder.pdf", "Cannot read the PDF: it is a folder"},
      {"../" + out.path().filename().string() + "/elsewhere.pdf",
       "Access denied: '../" + out.path().filename().string() + "/elsewhere.pdf' is outside the open project"},
  };
  for (const auto& c : refused) EXPECT_EQ(error_of(call(t.app, "export_project", pdf_args(c.path))), c.message) << c.path;
  // None of the refusals touched the copy made earlier at dest.
  EXPECT_EQ(read_text(dest), pdf);  // a refused export leaves the destination alone
}

TEST(ExportCommand, DestinationIsOverwrittenShortenedOrRefused) {
  TestApp t;
  TempDir project, out;
  const std::string pdf = "%PDF-1.4\n";
  write_text(project / "main.pdf", pdf);
  ASSERT_TRUE(set_root(t.app.scope, project.path().string()).ok());
  const auto to = [&](const std::string& dest) {
    return call(t.app, "export_project", to_json_text(Json{{"kind", {{"kind", "pdf"}, {"path", "main.pdf"}}}, {"dest", dest}}));
  };

  // A 10000-byte file read back as the 9-byte PDF shows the destination is truncated, not only
  // overwritten from its start.
  write_text(out / "existing.pdf", std::string(10000, 'o'));
  EXPECT_EQ(value_of(to((out / "existing.pdf").string())), pdf.size());
  EXPECT_EQ(read_text(out / "existing.pdf"), pdf);

  // A missing parent folder is not created, and a folder given as destination is refused.
  EXPECT_EQ(error_of(to((out / "missing" / "x.pdf").string())),
            "Cannot create the file: it does not exist");
  EXPECT_EQ(error_of(to(out.path().string())), "Cannot create the file: it is a folder");

  // file: URLs name local files, percent-escapes decoded; other URLs are refused.
  EXPECT_EQ(value_of(to("file://" + out.path().string() + "/with%20space.pdf")), pdf.size());
  // The %20 escape was decoded into a space in the written name.
  EXPECT_EQ(read_text(out / "with space.pdf"), pdf);
  // The scheme is matched regardless of case, and a localhost host stands for the local machine.
  EXPECT_EQ(value_of(to("FILE://localhost" + out.path().string() + "/local.pdf")), pdf.size());
  EXPECT_EQ(read_text(out / "local.pdf"), pdf);
  // Schemes other than file, a file URL naming another host, and an escape that decodes to NUL are
  // each refused.
  const std::pair<std::string, std::string> refused[] = {
      {"https://example.com/x.pdf", "Cannot create the file: cannot use a URL to load files on desktop and iOS"},
      {"data:application/pdf,x", "Cannot create the file: cannot use a URL to load files on desktop and iOS"},
      {"file://fileserver/share/x.pdf", "Cannot create the file: invalid file URL"},
      {"file://" + out.path().string() + "/cut%00short.pdf", "Cannot create the file: invalid file URL"},
  };
  for (const auto& [dest, message] : refused) EXPECT_EQ(error_of(to(dest)), message) << dest;
  // The name holding NUL was refused outright, not cut short into a file named cut.
  EXPECT_FALSE(fs::exists(out / "cut"));
}

// A relative destination would land in whatever folder the program runs in.
TEST(ExportCommand, ARelativeDestinationIsRefused) {
  TestApp t;
  TempDir project;
  write_text(project / "main.pdf", "%PDF-1.4\n");
  ASSERT_TRUE(set_root(t.app.scope, project.path().string()).ok());
  // Each relative form, ./ included, is refused, and the check under the current folder shows
  // nothing was written there.
  for (const std::string dest : {"saved.pdf", "out/saved.pdf", "./saved.pdf"}) {
    auto reply = call(t.app, "export_project", to_json_text(Json{{"kind", {{"kind", "pdf"}, {"path", "main.pdf"}}}, {"dest", dest}}));
    EXPECT_EQ(error_of(reply), "Cannot create the file: '" + dest + "' is not an absolute path");
    EXPECT_FALSE(fs::exists(fs::current_path() / dest));
  }
}

// A file named .pdf that does not begin as a PDF does is refused, whatever its size, without a
// byte of it copied; a real PDF is copied piece by piece, never held whole. The large files are
// sparse, and the exports run where memory ends a little above what the test uses.
TEST(ExportCommand, PdfKindRefusesWhatIsNotAPdfAndStreamsWhatIs) {
  TestApp t;
  TempDir project, out;
  ASSERT_TRUE(set_root(t.app.scope, project.path().string()).ok());
  // Writes head, then resize_file pads with zeros to size, so disk.pdf is 3 GiB (3 << 30) with no
  // PDF header and large.pdf is 256 MiB behind one.
  const auto sized = [&](const std::string& name, const std::string& head, std::uint64_t size) {
    write_text(project / name, head);
    fs::resize_file(project / name, size);
  };
  const std::string refusal = " is not a PDF file (it does not begin with %PDF-), so it was not saved";
  sized("disk.pdf", "", 3ull << 30);
  sized("page.pdf", "<!DOCTYPE html>\n<html>", 23);
  sized("empty.pdf", "", 0);
  sized("cut.pdf", "%PD", 3);
  sized("large.pdf", "%PDF-1.7\n", 256ull << 20);
  struct Case {
    std::string name;
    std::string expected;  // empty: copied
  };
  const Case cases[] = {
      {"disk.pdf", "'disk.pdf'" + refusal},   {"page.pdf", "'page.pdf'" + refusal},
      {"empty.pdf", "'empty.pdf'" + refusal}, {"cut.pdf", "'cut.pdf'" + refusal},
      {"large.pdf", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dest = out / ("saved-" + c.name);
    // The headroom is 160 MiB (160 << 20), less than large.pdf's 256 MiB, so a copy holding the
    // file whole would run out of memory; the lambda answers 0 for the expected result, 1 for a
    // wrong one and 2 on bad_alloc.
    const int outcome = run_with_memory_headroom(std::size_t{160} << 20, [&] {
      try {
        auto saved = export_project(t.app.scope, t.app.runtime, ExportKind{ExportKind::Variant::Pdf, c.name},
                                    dest.string());
        // A copy counts only if the reported size equals the source file's size.
        if (c.expected.empty()) return saved && *saved == fs::file_size(project / c.name) ? 0 : 1;
        return !saved && saved.error() == c.expected ? 0 : 1;
      } catch (const std::bad_alloc&) {
        return 2;
      }
    });
    EXPECT_EQ(outcome, 0) << "1: a wrong answer, 2: out of memory, below 0: ended by a signal";
    // The destination exists only for a copied file; a refusal leaves no file behind.
    EXPECT_EQ(fs::exists(dest), c.expected.empty());
  }
  // The copy is checked by its full size and its first 9 bytes, the header written before the file
  // was extended.
  EXPECT_EQ(fs::file_size(out / "saved-large.pdf"), 256ull << 20);
  std::ifstream copied(out / "saved-large.pdf", std::ios::binary);
  std::string head(9, '\0');
  copied.read(head.data(), 9);
  EXPECT_EQ(head, "%PDF-1.7\n");
  // Through the command, the text the export dialog shows.
  EXPECT_EQ(error_of(call(t.app, "export_project",
                          to_json_text(Json{{"kind", {{"kind", "pdf"}, {"path", "page.pdf"}}},
                                            {"dest", (out / "x.pdf").string()}}))),
            "'page.pdf'" + refusal);
}

}  // namespace
}  // namespace vellora::test
