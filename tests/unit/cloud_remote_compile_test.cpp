// Remote compilation against the stand-in server with scripted compile replies.
#include <gtest/gtest.h>
#include <zlib.h>

#include "commands/cloud_remote_compile.h"
#include "modules/base64.h"
#include "server/stand_in.h"
#include "support/test_app.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::error_of;
using test::read_text;
using test::StandIn;
using test::TempDir;
using test::value_of;
using test::write_text;

// Writes gzip, not bare deflate: a window of 16 + MAX_WBITS makes zlib add the gzip header and
// trailer. The buffer is compressBound plus 64 bytes because compressBound does not count that
// header and trailer, and the extra room lets the single Z_FINISH call finish. The result is then
// trimmed to total_out.
std::string gzip_text(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(compressBound(text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The inverse of gzip_text, again with 16 + MAX_WBITS so only gzip input is read. It inflates in
// one call into a 1 MiB buffer, then trims the buffer to total_out, the bytes actually produced.
std::string gunzip_text(const std::string& bytes) {
  z_stream z{};
  inflateInit2(&z, 16 + MAX_WBITS);
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// The local folder takes the separator form of the match it replaces. "/tmp/job-1/main.tex"
// becomes "C:/Projects/thesis/main.tex", the backslash spelling stays all backslashes, and a bare
// "/w" at the end of the text is replaced too. An empty server folder leaves the text as it was.
TEST(CloudRewritePaths, ReplacesTheServerFolderInBothSeparatorForms) {
  EXPECT_EQ(rewrite_server_paths("(/tmp/job-1/main.tex", "/tmp/job-1", "C:\\Projects\\thesis"),
            "(C:/Projects/thesis/main.tex");
  EXPECT_EQ(rewrite_server_paths("D:\\jobs\\1\\main.tex D:/jobs/1/main.tex", "D:\\jobs\\1", "C:\\Projects\\thesis"),
            "C:\\Projects\\thesis\\main.tex C:/Projects/thesis/main.tex");
  EXPECT_EQ(rewrite_server_paths("/w/a /w/b /w", "/w", "/home/u/p"), "/home/u/p/a /home/u/p/b /home/u/p");
  EXPECT_EQ(rewrite_server_paths("/w/a", "", "/home/u/p"), "/w/a");
}

// The stored file must start with a gzip header that has no name and no timestamp: magic 1f 8b,
// method 08, flags 0, four zero mtime bytes, xfl 0, OS ff. A refusal comes back empty in three
// cases: input that is not base64, base64 that is not gzip, and a decompressed body whose bytes
// cannot be UTF-8 text.
TEST(CloudStoreSynctex, RewritesAndRecompressesWithAPlainHeader) {
  const std::string data = base64_encode(gzip_text("Input:1:/srv/job/main.tex\n"));
  auto stored = store_server_synctex(data, "/srv/job", "/home/u/p");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));
  EXPECT_EQ(gunzip_text(*stored), "Input:1:/home/u/p/main.tex\n");
  EXPECT_FALSE(store_server_synctex("not base64!", "/srv/job", "/p"));
  EXPECT_FALSE(store_server_synctex(base64_encode("plain"), "/srv/job", "/p"));
  EXPECT_FALSE(store_server_synctex(base64_encode(gzip_text("\xFF\xFE")), "/srv/job", "/p"));
}

// The bytes of a PDF that ends as every PDF does, told apart by `tag`.
std::string whole_pdf(const std::string& tag) { return "%PDF-" + tag + "\n%%EOF\n"; }

class CloudRemoteCompile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new StandIn(); }
  static void TearDownTestSuite() { delete server_; }
  void SetUp() override {
    server_->reset();
    fs::create_directories(root_);
    // Made canonical after it is created, because canonical needs an existing path. Expectations
    // compare outputPdf and the rewritten log text against root_.string(), so root_ must be the
    // resolved form.
    root_ = fs::canonical(root_);
    ASSERT_TRUE(set_root(app_.app.scope, root_.string()).ok());
    write_text(root_ / "main.tex", "\\documentclass{article}\\begin{document}x\\end{document}");
  }
  Reply compile(const std::string& source, const std::string& url = "") {
    Json auth = {{"url", url.empty() ? server_->url() : url}, {"token", "t"}};
    return call(app_.app, "remote_compile",
                to_json_text(Json{{"auth", auth}, {"sourcePath", source}, {"engine", "xelatex"}}));
  }
  // Queues the body of the next /v1/compile answer. Each test scripts one answer before each
  // compile.
  void reply_with(const Json& body) { server_->script({{"path", "/v1/compile"}, {"json", body}}); }

  static StandIn* server_;
  test::TestApp app_;
  TempDir folder_;
  // folder_ is declared before root_, so it is already built when this initializer reads it.
  // Swapping the two declarations would break that.
  fs::path root_ = folder_ / "project";
};
// The static pointer needs this definition outside the class. It stays null until SetUpTestSuite
// runs.
StandIn* CloudRemoteCompile::server_ = nullptr;

TEST_F(CloudRemoteCompile, UploadsTheProjectAndWritesPdfAndSynctexBesideTheSource) {
  write_text(root_ / "chapters" / "intro.tex", "intro");
  write_text(root_ / "chapters" / "intro.pdf", "old pdf");
  write_text(root_ / "figure.pdf", "figure");
  reply_with({{"workdir", "/srv/job-9"},
              {"log", "This is XeTeX\n(/srv/job-9/chapters/intro.tex\n"},
              {"pdf", base64_encode(whole_pdf("new"))},
              {"synctex", base64_encode(gzip_text("Input:1:/srv/job-9/chapters/intro.tex\n"))},
              {"duration_ms", 1500}});
  Json result = value_of(compile("chapters/intro.tex"));

  Json request = Json::parse(server_->requests().back()["body"].get<std::string>());
  EXPECT_EQ(request["main"], "chapters/intro.tex");
  EXPECT_EQ(request["engine"], "xelatex");
  EXPECT_EQ(request["synctex"], true);
  std::vector<std::string> paths;
  for (const auto& f : request["files"]) paths.push_back(f["path"]);
  // The files are sent sorted. figure.pdf is among them, but chapters/intro.pdf, the file this
  // build replaces, is not.
  EXPECT_EQ(paths, (std::vector<std::string>{"chapters/intro.tex", "figure.pdf", "main.tex"}));

  EXPECT_EQ(read_text(root_ / "chapters" / "intro.pdf"), whole_pdf("new"));
  EXPECT_EQ(gunzip_text(read_text(root_ / "chapters" / "intro.synctex.gz")),
            "Input:1:" + root_.string() + "/chapters/intro.tex\n");
  EXPECT_EQ(result["outputPdf"], (root_ / "chapters" / "intro.pdf").string());
  // The log gains a heading line that names the server, and the server's working folder in it is
  // replaced by the project root.
  EXPECT_EQ(result["log"], "[Compiled on the server " + server_->url() + "]\nThis is XeTeX\n(" + root_.string() +
                               "/chapters/intro.tex\n");
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["cancelled"], false);
  EXPECT_EQ(result["timedOut"], false);
  EXPECT_EQ(result["durationMs"], 1500);
}

// Error paths that name an existing file become absolute. "missing.tex" does not exist and
// "./folder.tex" is a folder, so both stay as the log wrote them. The build still fails even
// though a PDF is written.
TEST_F(CloudRemoteCompile, ErrorsTimeOutsAndMissingPdfs) {
  write_text(root_ / "sections" / "a.tex", "x");
  fs::create_directories(root_ / "folder.tex");
  const std::string log =
      "./sections/a.tex:3: Undefined control sequence.\nl.3 \\foo\n\n"
      "missing.tex:4: Undefined control sequence.\nl.4 \\bar\n\n"
      "./folder.tex:5: Undefined control sequence.\nl.5 \\baz\n\n";
  reply_with({{"log", log}, {"pdf", base64_encode(whole_pdf("1"))}});
  Json result = value_of(compile("main.tex"));
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(read_text(root_ / "main.pdf"), whole_pdf("1"));
  ASSERT_EQ(result["errors"].size(), 3u) << result;
  EXPECT_EQ(result["errors"][0]["file"], (root_ / "sections" / "a.tex").string());
  EXPECT_EQ(result["errors"][1]["file"], "missing.tex");
  EXPECT_EQ(result["errors"][2]["file"], "./folder.tex");
  EXPECT_EQ(result["diagnostics"][0]["file"], (root_ / "sections" / "a.tex").string());

  reply_with({{"pdf", base64_encode(whole_pdf("2"))}, {"timed_out", true}, {"log", ""}, {"duration_ms", -1}});
  result = value_of(compile("main.tex"));
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["timedOut"], true);
  // A negative duration from the server is reported as 0.
  EXPECT_EQ(result["durationMs"], 0);

  // No PDF: nothing beside the source is touched.
  write_text(root_ / "main.synctex.gz", "old");
  reply_with({{"log", "no output"}, {"duration_ms", 1500.5}});
  result = value_of(compile("main.tex"));
  EXPECT_EQ(result["success"], false);
  EXPECT_TRUE(result["outputPdf"].is_null());
  // A fractional duration, 1500.5 here, is also reported as 0.
  EXPECT_EQ(result["durationMs"], 0);
  // The PDF from the previous answer is still in place.
  EXPECT_EQ(read_text(root_ / "main.pdf"), whole_pdf("2"));
  EXPECT_EQ(read_text(root_ / "main.synctex.gz"), "old");

  // A reply that is not an object: just the heading line.
  reply_with(Json::array({1}));
  // A trailing slash on the url appears in the heading line just as it was given.
  result = value_of(compile("main.tex", server_->url() + "/"));
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["log"], "[Compiled on the server " + server_->url() + "/]\n");
}

// A PDF that the server's engine could not write whole (its disk full) fails the build as it does
// here: the file is written as it came, and no OK is said about it.
TEST_F(CloudRemoteCompile, APdfCutShortFailsTheBuild) {
  // The whole PDF ends in %%EOF. The cut case stops inside a stream with no %%EOF, and the empty
  // case has no bytes at all.
  const std::string whole = "%PDF-1.5\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";
  struct Case {
    std::string what;
    std::string pdf;
    bool cut;
  };
  const Case cases[] = {
      {"whole", whole, false},
      {"cut in an object", "%PDF-1.5\n1 0 obj\n<< /Length 200 >>\nstream\nxx", true},
      {"empty", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reply_with({{"log", "Output written on main.pdf (28 pages)."}, {"pdf", base64_encode(c.pdf)}});
    Json result = value_of(compile("main.tex"));
    EXPECT_EQ(read_text(root_ / "main.pdf"), c.pdf);
    EXPECT_EQ(result["success"], !c.cut);
    if (!c.cut) continue;
    EXPECT_TRUE(result["outputPdf"].is_null());
    ASSERT_EQ(result["errors"].size(), 1u) << result;
    EXPECT_EQ(result["errors"][0]["message"], "'main.pdf' was cut short: the build could not write all of it");
  }
}

TEST_F(CloudRemoteCompile, UnusableSynctexRemovesTheOldFile) {
  // A null entry means the key is left out of the reply. In every case the PDF is still written
  // and reported, but the stale synctex file beside it is removed rather than left to point into
  // an older PDF.
  for (const Json& synctex : {Json(nullptr), Json(5), Json("%%%"), Json(base64_encode("plain"))}) {
    write_text(root_ / "main.synctex.gz", "old");
    Json reply = {{"pdf", base64_encode(whole_pdf("1"))}};
    if (!synctex.is_null()) reply["synctex"] = synctex;
    reply_with(reply);
    EXPECT_EQ(value_of(compile("main.tex"))["outputPdf"], (root_ / "main.pdf").string());
    EXPECT_FALSE(fs::exists(root_ / "main.synctex.gz")) << synctex;
  }
}

TEST_F(CloudRemoteCompile, Failures) {
  // When the PDF cannot be decoded, the command fails and no main.pdf is made.
  reply_with({{"pdf", "not base64"}});
  EXPECT_EQ(error_of(compile("main.tex")), "Server sent a corrupt PDF");
  EXPECT_FALSE(fs::exists(root_ / "main.pdf"));

  // For a non-2xx status, the error joins the status code with the server's "error" text.
  server_->script({{"path", "/v1/compile"}, {"status", 422}, {"json", {{"error", "unknown engine"}}}});
  EXPECT_EQ(error_of(compile("main.tex")), "Server error 422: unknown engine");

  // The project root itself is no source: its PDF would land outside the project.
  EXPECT_EQ(error_of(compile(root_.string())), "Source file is outside the project");
  // "." resolves to the root itself and is refused like the absolute root path, while "../x.tex"
  // is refused earlier, as access outside the project.
  EXPECT_EQ(error_of(compile(".")), "Source file is outside the project");
  EXPECT_EQ(error_of(compile("../x.tex")), "Access denied: '../x.tex' is outside the open project");

  // A PDF path that is a symbolic link is not written through.
  TempDir outside;
  write_text(outside / "victim.pdf", "keep");
  fs::create_symlink(outside / "victim.pdf", root_ / "main.pdf");
  reply_with({{"pdf", base64_encode("%PDF")}});
  // The file outside the project that the link points to keeps its bytes.
  EXPECT_EQ(error_of(compile("main.tex")), "Cannot save the PDF: its path leads through a symbolic link that cannot be followed");
  EXPECT_EQ(read_text(outside / "victim.pdf"), "keep");

  // Two files that would arrive as one: nothing is sent, since the server would build with one of
  // them standing for both.
  fs::remove(root_ / "main.pdf");
  // These two names differ only in bytes that are not UTF-8, and the error shows they would reach
  // the server under one name. The request count staying the same shows the refusal comes before
  // anything is sent.
  write_text(root_ / "fig\xff.tex", "one");
  write_text(root_ / "fig\xfe.tex", "two");
  const std::size_t requests = server_->requests().size();
  EXPECT_EQ(error_of(compile("main.tex")),
            "Cannot send 'fig\\xFE.tex' and 'fig\\xFF.tex' to the server: both would arrive as 'fig\xEF\xBF\xBD.tex'. "
            "Rename one of them.");
  EXPECT_EQ(server_->requests().size(), requests);

  // A fresh app has no root set, so the command fails before the server is contacted.
  test::TestApp fresh;
  EXPECT_EQ(error_of(call(fresh.app, "remote_compile",
                          R"({"auth":{"url":"http://x","token":""},"sourcePath":"main.tex","engine":"pdflatex"})")),
            "No project is open");
  // Without the engine key, argument parsing fails with the command's own message.
  EXPECT_EQ(error_of(call(app_.app, "remote_compile", R"({"auth":{"url":"http://x","token":""},"sourcePath":"main.tex"})")),
            "invalid args `engine` for command `remote_compile`: command remote_compile missing required key engine");
}

}  // namespace
}  // namespace vellora
