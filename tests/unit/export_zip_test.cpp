// The project archive, read back with Python's zipfile reader: names, order, sizes, dates,
// modes, compression, flags and the files that stay out; the times as unzip lists them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "commands/export.h"
#include "modules/scope.h"
#include "support/cloud_test_files.h"
#include "support/test_app.h"
#include "support/unprivileged.h"

namespace vellora::test {
namespace {

// What a command prints; it must succeed.
std::string output_of(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command << "\n" << out;
  return out;
}

// Entries of an archive as Python's zipfile sees them.
Json read_with_python(const fs::path& archive) {
  const std::string out =
      output_of("python3 '" + std::string(VELLORA_TEST_FIXTURES) + "/export/zip_entries.py' '" + archive.string() + "'");
  auto parsed = parse_json(out);
  EXPECT_TRUE(parsed.ok()) << out;
  return parsed ? parsed->value : Json();
}

std::vector<std::string> names_of(const Json& read) {
  std::vector<std::string> names;
  for (const auto& e : read["entries"]) names.push_back(e["name"]);
  return names;
}

Json export_zip(TestApp& t, const fs::path& root, const fs::path& dest) {
  EXPECT_TRUE(set_root(t.app.scope, root.string()).ok());
  auto reply = call(t.app, "export_project", to_json_text(Json{{"kind", {{"kind", "zip"}}}, {"dest", dest.string()}}));
  return value_of(reply);
}

TEST(ExportZip, ArchiveHoldsTheProjectFilesInOrderWithFixedProperties) {
  TestApp t;
  TempDir project, outside, out;
  const fs::path& p = project.path();
  write_text(p / "main.tex", "\\documentclass{article}\n\\begin{document}Hi\\end{document}\n");
  write_text(p / "chapters" / "intro.tex", std::string(5000, 'x'));
  write_text(p / "B.tex", "B");
  write_text(p / "a.tex", "a");
  write_text(p / "a" / "z.tex", "z");
  write_text(p / "r\xC3\xA9sum\xC3\xA9.tex", "accent");
  write_text(p / "empty.tex", "");
  write_text(p / "main.pdf", "%PDF-1.5 body");
  write_text(p / "Node_modules" / "kept.js", "kept");
  write_text(p / "build.aux" / "inside.tex", "folder named like an artefact is walked");
  const std::int64_t march_5_2024 = 1709636850;  // 11:07:30 UTC, an even second
  for (const auto& entry : fs::recursive_directory_iterator(p))
    if (entry.is_regular_file()) set_mtime(entry.path(), march_5_2024 * 1000);
  // Left out: build outputs, dot names, node_modules at any depth, links, pipes.
  for (const char* skipped : {"main.aux", "main.log", "main.synctex.gz", "paper.SyncTeX", "main.fdb_latexmk",
                              ".vellora-cloud.json", ".git/config", ".hidden/deep/x.tex", "node_modules/x.js",
                              "chapters/node_modules/y.js"})
    write_text(p / skipped, "skip");
  write_text(outside / "secret.tex", "secret");
  fs::create_directory_symlink(outside.path(), p / "linked-folder");
  fs::create_symlink(outside / "secret.tex", p / "linked.tex");
  ASSERT_EQ(::mkfifo((p / "pipe.tex").c_str(), 0644), 0);

  ScopedEnv zone("TZ", "UTC");
  ::tzset();
  const fs::path dest = out / "project.zip";
  const Json answer = export_zip(t, p, dest);
  ASSERT_TRUE(answer.is_number_unsigned()) << answer;
  EXPECT_EQ(answer.get<std::uint64_t>(), fs::file_size(dest));

  const Json read = read_with_python(dest);
  EXPECT_TRUE(read["badEntry"].is_null()) << read["badEntry"];
  EXPECT_EQ(read["comment"], "");
  EXPECT_EQ(names_of(read), (std::vector<std::string>{"B.tex", "Node_modules/kept.js", "a/z.tex", "a.tex",
                                                       "build.aux/inside.tex", "chapters/intro.tex", "empty.tex",
                                                       "main.pdf", "main.tex", "r\xC3\xA9sum\xC3\xA9.tex"}));
  for (const auto& e : read["entries"]) {
    SCOPED_TRACE(e["name"].get<std::string>());
    EXPECT_EQ(e["compressType"], 8);  // deflate
    EXPECT_EQ(e["dateTime"], Json::parse("[2024,3,5,11,7,30]"));
    EXPECT_EQ(e["mode"], 0100644);
    EXPECT_EQ(e["createSystem"], 3);  // Unix
    EXPECT_EQ(e["isDir"], false);
    EXPECT_EQ(e["utf8Flag"], e["name"] == "r\xC3\xA9sum\xC3\xA9.tex");
    EXPECT_EQ(e["content"], read_text(p / e["name"].get<std::string>()));
    EXPECT_EQ(e["size"], fs::file_size(p / e["name"].get<std::string>()));
  }

  // The files' own dates and a fixed order make the archive a function of the files alone.
  const fs::path again = out / "again.zip";
  export_zip(t, p, again);
  EXPECT_EQ(read_text(again), read_text(dest));
}

// Each entry carries its file's modification time: in the DOS fields in local time (to the even
// second, held within 1980 to 2107) and, where it fits, in the extended timestamp field, which
// unzip prefers.
TEST(ExportZip, EntriesKeepTheirFilesTimes) {
  TestApp t;
  TempDir project, out;
  const fs::path& p = project.path();
  // Three hours east of Greenwich, no daylight saving time: the DOS fields must show local time.
  ScopedEnv zone("TZ", "VLT-3");
  ::tzset();
  struct Case {
    const char* name;
    std::int64_t utc_seconds;
    const char* dos;  // year, month, day, hour, minute, second as Python reads the DOS fields
    const char* extra;
    const char* listed;  // unzip -l: date and time
  };
  const Case cases[] = {
      {"ordinary.tex", 1709636851, "[2024,3,5,14,7,30]", "5554050001f3fce665", "2024-03-05 14:07"},
      {"early.tex", 315000000, "[1980,1,1,0,0,0]", "5554050001c084c612", "1979-12-25 23:00"},
      {"after2038.tex", 4102444800, "[2100,1,1,3,0,0]", "", "2100-01-01 03:00"},
      {"after2107.tex", 4354819200, "[2107,12,31,23,59,58]", "", "2107-12-31 23:59"},
  };
  for (const auto& c : cases) {
    write_text(p / c.name, c.name);
    set_mtime(p / c.name, c.utc_seconds * 1000);
  }
  const fs::path dest = out / "times.zip";
  export_zip(t, p, dest);
  const Json read = read_with_python(dest);
  const std::string listing = output_of("unzip -l '" + dest.string() + "'");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entry = std::find_if(read["entries"].begin(), read["entries"].end(),
                                    [&](const Json& e) { return e["name"] == c.name; });
    ASSERT_NE(entry, read["entries"].end());
    EXPECT_EQ((*entry)["dateTime"], Json::parse(c.dos));
    EXPECT_EQ((*entry)["extra"], c.extra);
    EXPECT_NE(listing.find(std::string(c.listed) + "   " + c.name), std::string::npos) << listing;
  }
}

TEST(ExportZip, EntryNamesCannotLeaveTheExtractionFolder) {
  TestApp t;
  TempDir project, out;
  const fs::path& p = project.path();
  // Legal names on this system that an extractor elsewhere could read as separators or drives.
  write_text(p / "up\\..\\..\\evil.tex", "backslashes");
  write_text(p / "C:" / "boot.tex", "drive");
  write_text(p / "sub" / "D:x.tex", "colon not in first place");
  write_text(p / "bad\xFF.tex", "undecodable");
  const fs::path dest = out / "names.zip";
  export_zip(t, p, dest);
  const Json read = read_with_python(dest);
  EXPECT_EQ(names_of(read),
            (std::vector<std::string>{"C\xEF\xBF\xBD/boot.tex",
                                      "bad\xEF\xBF\xBD.tex", "sub/D:x.tex",
                                      "up\xEF\xBF\xBD..\xEF\xBF\xBD..\xEF\xBF\xBD" "evil.tex"}));
  for (const auto& e : read["entries"]) {
    const std::string name = e["name"];
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
    EXPECT_NE(name.front(), '/') << name;
    EXPECT_EQ(("/" + name + "/").find("/../"), std::string::npos) << name;
  }
}

TEST(ExportZip, NothingToSaveAndSizeLimit) {
  TestApp t;
  TempDir only_skipped, big, out;
  write_text(only_skipped / ".latexmkrc", "x");
  write_text(only_skipped / "node_modules" / "a.js", "x");
  write_text(only_skipped / "main.aux", "x");
  ASSERT_TRUE(set_root(t.app.scope, only_skipped.path().string()).ok());
  auto nothing = call(t.app, "export_project", to_json_text(Json{{"kind", {{"kind", "zip"}}}, {"dest", (out / "n.zip").string()}}));
  EXPECT_EQ(error_of(nothing), "The project has no files to save");
  EXPECT_FALSE(fs::exists(out / "n.zip"));

  // Sparse files: the limit counts listed sizes, so nothing is read or compressed here.
  const std::uint64_t limit = 209715200;
  write_text(big / "one.bin", "");
  write_text(big / "two.bin", "");
  write_text(big / "main.log", "");
  fs::resize_file(big / "one.bin", limit - 1000);
  fs::resize_file(big / "two.bin", 1000);
  fs::resize_file(big / "main.log", limit);  // an artefact: not counted
  auto at_limit = collect_archive_files(big.path());
  ASSERT_TRUE(at_limit.ok()) << at_limit.error();
  EXPECT_EQ(at_limit->size(), 2u);

  fs::resize_file(big / "two.bin", 1001);
  EXPECT_EQ(collect_archive_files(big.path()).error(), "The project is larger than 200 MB");
  ASSERT_TRUE(set_root(t.app.scope, big.path().string()).ok());
  auto over = call(t.app, "export_project", to_json_text(Json{{"kind", {{"kind", "zip"}}}, {"dest", (out / "b.zip").string()}}));
  EXPECT_EQ(error_of(over), "The project is larger than 200 MB");
  EXPECT_FALSE(fs::exists(out / "b.zip"));
}

using ExportZipUnprivileged = Unprivileged<>;

TEST_F(ExportZipUnprivileged, UnreadableFileOrFolderIsNamed) {
  TempDir project;
  write_text(project / "ok.tex", "ok");
  write_text(project / "locked.tex", "locked");
  fs::permissions(project / "locked.tex", fs::perms::none);
  EXPECT_EQ(build_project_zip(project.path()).error(), "Cannot read locked.tex: permission denied");
  fs::permissions(project / "locked.tex", fs::perms::owner_read);
  fs::create_directory(project / "closed");
  fs::permissions(project / "closed", fs::perms::none);
  EXPECT_EQ(build_project_zip(project.path()).error(),
            "Cannot read closed: permission denied");
}

}  // namespace
}  // namespace vellora::test
