// Remote compilation through the stand-in server, which runs the local pdfLaTeX.
#include <gtest/gtest.h>
#include <zlib.h>

#include "server/stand_in.h"
#include "support/test_app.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::read_text;
using test::value_of;
using test::write_text;

// Reads a gzip file whole through zlib's gz functions, 64 KiB at a time, returning an empty string
// when it cannot be opened. A negative gzread ends the loop just as the end of the file does, so a
// failed read gives back what was read before it.
std::string gunzip_file(const fs::path& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return {};
  std::string out;
  char buffer[65536];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  gzclose(in);
  return out;
}

TEST(TexCloudRemoteCompile, WritesThePdfAndASynctexFileThatNamesTheLocalProject) {
  test::StandIn server;
  test::TestApp app;
  test::TempDir folder;
  const fs::path root = folder / "thesis";
  write_text(root / "main.tex",
             "\\documentclass{article}\n\\begin{document}\nHello \\input{chapters/one}\n\\undefinedmacro\n\\end{document}\n");
  write_text(root / "chapters" / "one.tex", "from a chapter.\n");
  ASSERT_TRUE(set_root(app.app.scope, root.string()).ok());

  Json auth = {{"url", server.url()}, {"token", "t"}};
  Json result = value_of(call(app.app, "remote_compile",
                              to_json_text(Json{{"auth", auth}, {"sourcePath", "main.tex"}, {"engine", "pdflatex"}})));
  ASSERT_TRUE(result["outputPdf"].is_string()) << result;
  EXPECT_EQ(result["outputPdf"], (root / "main.pdf").string());
  EXPECT_EQ(read_text(root / "main.pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(result["success"], false);  // the undefined macro is an error
  ASSERT_FALSE(result["errors"].empty()) << result["log"];
  EXPECT_EQ(result["errors"][0]["file"], (root / "main.tex").string());
  EXPECT_EQ(result["errors"][0]["line"], 4);
  const std::string log = result["log"];
  // The log must start with a line naming the server; rfind from position 0 tests for a prefix.
  EXPECT_EQ(log.rfind("[Compiled on the server " + server.url() + "]\n", 0), 0u);
  EXPECT_EQ(log.find("stand-in-job-"), std::string::npos) << "the server's folder is rewritten";

  const std::string synctex = gunzip_file(root / "main.synctex.gz");
  ASSERT_FALSE(synctex.empty());
  // The SyncTeX file must name the chapter under the local project root, as root +
  // "/./chapters/one.tex", with nothing left of the server's job folder.
  EXPECT_NE(synctex.find(root.string() + "/./chapters/one.tex"), std::string::npos) << synctex.substr(0, 400);
  EXPECT_EQ(synctex.find("stand-in-job-"), std::string::npos);
}

}  // namespace
}  // namespace vellora
