// Our SyncTeX reader: the text format subset, unit conversion and the file-level rules.
#include <sys/stat.h>

#include "modules/gzip.h"
#include "modules/synctex_native.h"
#include "modules/synctex_search.h"
#include "deflate_blocks.h"
#include "support/memory_limit.h"
#include "support/repeated_gzip.h"
#include "support/test_app.h"
#include "synctex_test_support.h"

namespace vellora::test {
namespace {

constexpr double kSp = 65781.76;  // scaled points per big point

const char* const kHeader =
    "SyncTeX Version:1\n"
    "Input:1:/doc/./main.tex\n"
    "Output:pdf\n"
    "Magnification:1000\n"
    "Unit:1\n"
    "X Offset:0\n"
    "Y Offset:0\n"
    "Content:\n";

std::vector<std::uint32_t> page_numbers(const SyncTexData& data) {
  std::vector<std::uint32_t> numbers;
  for (const auto& page : data.pages) numbers.push_back(page.number);
  return numbers;
}

TEST(SyncTexReader, InputDeclarations) {
  auto data = parse_synctex_text(
      "Input:1:main.tex\n"
      "Input:+2:C:\\Users\\me\\doc.tex\n"
      "Input: 3:spaced.tex\n"
      "Input:-4:negative.tex\n"
      "Input:5\n"
      "Input:6:\n"
      "Input:7:a:b:c\n"
      "Input:99999999999:big.tex\n"
      "Input:8:crlf.tex\r\r\n"
      "Input:1:replaced.tex\n");
  const std::unordered_map<std::uint32_t, std::string> expected{
      {1, "replaced.tex"}, {2, "C:\\Users\\me\\doc.tex"}, {6, ""}, {7, "a:b:c"}, {8, "crlf.tex"}};
  EXPECT_EQ(data.inputs, expected);
  EXPECT_TRUE(data.pages.empty()) << "no Content: line, no pages";
}

TEST(SyncTexReader, PagesAndTheirBoundaries) {
  auto data = parse_synctex_text(std::string(kHeader) +
                                 "x1,1:0,0\n"         // before any page: ignored
                                 ")\n]\n"             // nothing open: ignored
                                 "{\n"                // no number, no page stored yet: 1
                                 "x1,2:0,0\n"
                                 "}\n"
                                 "x1,3:0,0\n"         // between pages: ignored
                                 "{7\n"
                                 "}\n"
                                 "{abc\n"             // unparseable after two stored pages: 3
                                 "x1,4:0,0\n"
                                 "{+9\n"              // the open page 3 is dropped with its record
                                 "x1,5:0,0\n"
                                 "}\n"
                                 "{ 12 \n"            // trimmed
                                 "x1,6:0,0\n");       // no closing "}": kept
  EXPECT_EQ(page_numbers(data), (std::vector<std::uint32_t>{1, 7, 9, 12}));
  ASSERT_EQ(data.pages[0].records.size(), 1u);
  EXPECT_EQ(data.pages[0].records[0].line, 2u);
  EXPECT_TRUE(data.pages[1].records.empty());
  ASSERT_EQ(data.pages[2].records.size(), 1u);
  EXPECT_EQ(data.pages[2].records[0].line, 5u);
  EXPECT_EQ(data.pages[3].records.size(), 1u);
}

// LuaTeX writes every box it keeps as a PDF form (TikZ fadings and patterns) as a sheet of its
// own: numbered like the page being made, closed with the number of pages already shipped, and
// even inside an open page. This is the shape of a real LuaLaTeX file, trimmed.
TEST(SyncTexReader, FormSheetsAreNotPages) {
  const std::string text = std::string(kHeader) +
                           "{1\n"                                 // a fading, before page 1
                           "(1,17:0,55380990:6578176,6578176,0\n"
                           "g1,17:6578176,55380990\n"
                           ")\n"
                           "}0\n"
                           "{1\n"                                 // two nested forms
                           "(1,5:0,52099153:6578176,6578176,0\n"
                           "{1\n"
                           "r1,31:6578176,52099153:6578176,6578176,0\n"
                           "}0\n"
                           ")\n"
                           "}0\n"
                           "{1\n"                                 // page 1
                           "[1,8:4736286,4736286:24903680,41114824,0\n"
                           "(1,6:7030046,13791034:22609920,948733,263688\n"
                           "x1,6:10577603,13791034\n"
                           "{2\n"                                 // a form written inside the page
                           "(1,9:0,50234474:6578176,6578176,0\n"
                           ")\n"
                           "}1\n"
                           "g1,6:13005164,13791034\n"             // the page goes on in the same box
                           ")\n"
                           "]\n"
                           "}1\n"
                           "{2\n"
                           "(1,7:7030046,13791034:22609920,948733,263688\n"
                           ")\n"
                           "}2\n";
  auto data = parse_synctex_text(text);
  EXPECT_EQ(page_numbers(data), (std::vector<std::uint32_t>{1, 2}));
  ASSERT_EQ(data.pages[0].records.size(), 4u);
  std::vector<std::uint32_t> lines, parents;
  for (const auto& r : data.pages[0].records) {
    lines.push_back(r.line);
    parents.push_back(r.parent);
  }
  EXPECT_EQ(lines, (std::vector<std::uint32_t>{8, 6, 6, 6}));
  EXPECT_EQ(parents, (std::vector<std::uint32_t>{kNoParent, 0, 1, 1}));

  // Inverse search reads only the page asked for: the forms numbered like it are not it.
  auto page_one = parse_synctex_text(text, SyncTexNeeds{1, {}});
  EXPECT_EQ(page_numbers(page_one), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(page_one.pages[0].records.size(), 4u);
  EXPECT_TRUE(page_one.pages[1].records.empty());

  // A page closed while an outer sheet is open (an unfinished page) still drops the outer one,
  // and a sheet left open at the end is kept.
  auto unfinished = parse_synctex_text(std::string(kHeader) + "{3\nx1,1:0,0\n{4\nx1,2:0,0\n}4\n{5\nx1,3:0,0\n{6\nx1,4:0,0\n");
  EXPECT_EQ(page_numbers(unfinished), (std::vector<std::uint32_t>{4, 6}));
}

TEST(SyncTexReader, PostambleEndsReadingAndKeepsTheOpenPage) {
  auto data = parse_synctex_text(std::string(kHeader) +
                                 "{1\n"
                                 "x1,2:0,0\n"
                                 "Postamble:\n"
                                 "x1,3:0,0\n"
                                 "Input:2:late.tex\n"
                                 "{2\n}\n");
  EXPECT_EQ(page_numbers(data), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(data.pages[0].records.size(), 1u);
  EXPECT_FALSE(data.inputs.contains(2));

  // Before "Content:" record lines and "Postamble:" mean nothing.
  auto early = parse_synctex_text("{1\nx1,2:0,0\nPostamble:\nContent:\n{2\n}\n");
  EXPECT_EQ(page_numbers(early), (std::vector<std::uint32_t>{2}));
}

TEST(SyncTexReader, RecordFields) {
  auto data = parse_synctex_text(std::string(kHeader) +
                                 "{1\n"
                                 "(1,-5:6578176,0\n"                  // 0: negative line, no size
                                 "x1:10,10\n"                         // no line part: skipped
                                 "x1,3\n"                             // no second field: skipped
                                 "x1,3:10\n"                          // no v: skipped
                                 "xq,3:10,10\n"                       // bad tag: skipped
                                 "x1,3,17:65781.76,131563.52\n"       // 1: a column is ignored
                                 "r1,4:0,0:657817.6,65781.76\n"       // 2: two size parts, depth 0
                                 "h1,4:0,0:1,2,3,4:more:fields\n"     // 3
                                 "g 1 , +4 : 0 , 0 : x , 65781.76 \n" // 4: blanks, bad width is 0
                                 "k1,4294967301:0,0\n"                // 5: line keeps its low 32 bits
                                 ")\n"
                                 "$1,6:0,0\n"                         // 6: no parent any more
                                 "[1,7:0,0\n"                         // 7
                                 "v1,8:0,0\n"                         // 8
                                 "x1,9:1e3,-0.5e3\n"                  // 9: any float form
                                 "?1,1:0,0\n"                         // unknown kind: skipped
                                 "}\n");
  ASSERT_EQ(data.pages.size(), 1u);
  const auto& r = data.pages[0].records;
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r[0].kind, SyncTexKind::Hbox);
  EXPECT_EQ(r[0].line, 0u);
  EXPECT_NEAR(r[0].h, 100.0, 1e-12);
  EXPECT_EQ(r[0].width, 0.0);
  EXPECT_FALSE(r[0].has_parent());
  EXPECT_EQ(r[1].kind, SyncTexKind::Current);
  EXPECT_EQ(r[1].line, 3u);
  EXPECT_DOUBLE_EQ(r[1].h, 1.0);
  EXPECT_DOUBLE_EQ(r[1].v, 2.0);
  EXPECT_EQ(r[1].parent, 0u);
  EXPECT_EQ(r[2].kind, SyncTexKind::Rule);
  EXPECT_DOUBLE_EQ(r[2].width, 10.0);
  EXPECT_DOUBLE_EQ(r[2].height, 1.0);
  EXPECT_EQ(r[2].depth, 0.0);
  EXPECT_EQ(r[3].kind, SyncTexKind::VoidHbox);
  EXPECT_DOUBLE_EQ(r[3].depth, 3.0 / kSp);
  EXPECT_EQ(r[4].kind, SyncTexKind::Glue);
  EXPECT_EQ(r[4].tag, 1u);
  EXPECT_EQ(r[4].line, 4u);
  EXPECT_EQ(r[4].width, 0.0);
  EXPECT_DOUBLE_EQ(r[4].height, 1.0);
  EXPECT_EQ(r[5].kind, SyncTexKind::Kern);
  EXPECT_EQ(r[5].line, 5u);
  EXPECT_EQ(r[6].kind, SyncTexKind::Math);
  EXPECT_FALSE(r[6].has_parent());
  EXPECT_EQ(r[7].kind, SyncTexKind::Vbox);
  EXPECT_EQ(r[8].kind, SyncTexKind::VoidVbox);
  EXPECT_EQ(r[8].parent, 7u);
  EXPECT_DOUBLE_EQ(r[9].h, 1000.0 / kSp);
  EXPECT_DOUBLE_EQ(r[9].v, -500.0 / kSp);
}

TEST(SyncTexReader, UnitsMagnificationAndOffsets) {
  const std::string record = "{1\n(1,1:6578176,6578176:6578176,0,0\n}\n";
  auto plain = parse_synctex_text(std::string("Content:\n") + record);
  EXPECT_NEAR(plain.pages[0].records[0].h, 100.0, 100.0 * 2.3e-16);

  auto scaled = parse_synctex_text("Unit:2\nMagnification:2000\nContent:\n" + record);
  EXPECT_DOUBLE_EQ(scaled.pages[0].records[0].h, 4 * plain.pages[0].records[0].h);
  EXPECT_DOUBLE_EQ(scaled.pages[0].records[0].width, 4 * plain.pages[0].records[0].width);

  // Offsets are not scaled by unit or magnification; unparseable values change nothing; values
  // after "Content:" are not preamble any more.
  auto shifted = parse_synctex_text("Unit:2\nX Offset: 65781.76 \nY Offset:bad\nContent:\nY Offset:6578176\n" + record);
  const auto& r = shifted.pages[0].records[0];
  EXPECT_DOUBLE_EQ(r.h, 2 * plain.pages[0].records[0].h + 1.0);
  EXPECT_DOUBLE_EQ(r.v, 2 * plain.pages[0].records[0].v);
}

// A PDF's place and the SyncTeX files beside it.
struct Beside {
  TempDir dir;
  fs::path pdf = dir / "doc.pdf";
  fs::path gz = dir / "doc.synctex.gz";
  fs::path plain = dir / "doc.synctex";
  const std::string text = std::string(kHeader) + "{1\n(1,3:0,0:100,100,0\n)\n}\n";

  void write_gz(const std::string& content) { write_text(gz, *gzip(content)); }
};

TEST(SyncTexFiles, PrefersTheCompressedFileAndReadsPlainFiles) {
  Beside f;
  f.write_gz(f.text);
  write_text(f.plain, std::string(kHeader) + "{5\n}\n");
  auto data = parse_synctex_file(f.pdf);
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(page_numbers(*data), (std::vector<std::uint32_t>{1}));

  fs::remove(f.gz);
  fs::create_directory(f.gz);  // a folder named like the compressed file does not count
  data = parse_synctex_file(f.pdf);
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(page_numbers(*data), (std::vector<std::uint32_t>{5}));
}

TEST(SyncTexFiles, ErrorsOfTheFileLevel) {
  struct Case {
    const char* what;
    std::function<void(Beside&)> setup;
    std::string error;
  };
  const std::string no_file = "Cannot read SyncTeX data: No such file or directory (os error 2)";
  const Case cases[] = {
      {"nothing there", [](Beside&) {}, no_file},
      {"damaged gzip, even with a plain file beside it",
       [](Beside& f) {
         auto packed = *gzip(f.text);
         packed[packed.size() / 2] ^= 0x5a;
         write_text(f.gz, packed);
         write_text(f.plain, f.text);
       },
       "Corrupt SyncTeX data: "},
      {"truncated gzip",
       [](Beside& f) {
         auto packed = *gzip(f.text);
         write_text(f.gz, packed.substr(0, packed.size() - 9));
       },
       "Corrupt SyncTeX data: unexpected end of stream"},
      {"plain text named .gz", [](Beside& f) { write_text(f.gz, f.text); },
       "Corrupt SyncTeX data: incorrect header check"},
      {"compressed text that is not UTF-8", [](Beside& f) { f.write_gz(f.text + "Input:2:caf\xe9.tex\n"); },
       "Corrupt SyncTeX data: stream did not contain valid UTF-8"},
      {"plain text that is not UTF-8", [](Beside& f) { write_text(f.plain, f.text + "Input:2:\xff\n"); },
       "Cannot read SyncTeX data: stream did not contain valid UTF-8"},
      {"a folder named like the plain file", [](Beside& f) { fs::create_directory(f.plain); },
       "Cannot read SyncTeX data: Is a directory (os error 21)"},
      {"a FIFO named like the plain file", [](Beside& f) { ASSERT_EQ(::mkfifo(f.plain.c_str(), 0600), 0); },
       "Corrupt SyncTeX data: not a regular file"},
      {"a link to a device", [](Beside& f) { fs::create_symlink("/dev/zero", f.plain); },
       "Corrupt SyncTeX data: not a regular file"},
      {"a FIFO named like the compressed file is not the compressed file",
       [](Beside& f) { ASSERT_EQ(::mkfifo(f.gz.c_str(), 0600), 0); }, no_file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Beside f;
    c.setup(f);
    auto data = parse_synctex_file(f.pdf);
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().substr(0, c.error.size()), c.error);
    if (c.error.back() != ' ') {
      EXPECT_EQ(data.error(), c.error);
    }
  }
}

// The compressed file is read exactly when gzip reads it: whatever follows the last member
// without starting another is not part of it, and code sets that zlib refuses make it corrupt.
TEST(SyncTexFiles, ReadsWhatGzipReads) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& packed)> bytes;
    std::string error;  // empty: read, with the one page of the text
  };
  const Case cases[] = {
      {"trailing zero bytes", [](const std::string& p) { return p + std::string(4096, '\0'); }, ""},
      {"trailing bytes", [](const std::string& p) { return p + "\n\r\nstray"; }, ""},
      {"two members and zero bytes", [](const std::string& p) { return p + *gzip("") + std::string(3, '\0'); }, ""},
      {"a member cut short after the first", [](const std::string& p) { return p + p.substr(0, 20); },
       "Corrupt SyncTeX data: unexpected end of stream"},
      {"an incomplete literal/lengths set",
       [](const std::string& p) { return p + dynamic_member({{0, 2}, {1, 2}, {2, 2}, {18, 2}}, literal_lengths(0, 0, 2), {0}, ""); },
       "Corrupt SyncTeX data: invalid literal/lengths set"},
      {"an incomplete distances set",
       [](const std::string&) { return dynamic_member({{0, 2}, {1, 2}, {2, 2}, {18, 2}}, literal_lengths(1, 0, 1), {2, 2}, "a"); },
       "Corrupt SyncTeX data: invalid distances set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Beside f;
    write_text(f.gz, c.bytes(*gzip(f.text)));
    auto data = parse_synctex_file(f.pdf);
    if (!c.error.empty()) {
      ASSERT_FALSE(data.ok());
      EXPECT_EQ(data.error(), c.error);
      continue;
    }
    ASSERT_TRUE(data.ok()) << data.error();
    EXPECT_EQ(page_numbers(*data), (std::vector<std::uint32_t>{1}));
  }
}

// What a member's trailer announces decides nothing before it is read: a member that announces
// 2 GiB but is damaged after its first megabyte is refused for the damage, as zlib refuses it.
TEST(SyncTexFiles, AFileIsJudgedByWhatItHoldsNotByWhatItsTrailerAnnounces) {
  std::string megabyte;
  for (int i = 0; megabyte.size() < (std::size_t{1} << 20); ++i) megabyte += "x1," + std::to_string(i % 997) + ":100,200\n";
  megabyte.resize(std::size_t{1} << 20);
  const std::string member = repeated_member(megabyte, {.copies = 2048, .damaged_from = 1});
  ASSERT_LT(member.size(), std::size_t{64} << 20);
  Beside f;
  write_text(f.gz, member);
  auto data = parse_synctex_file(f.pdf);
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error(), "Corrupt SyncTeX data: invalid block type");
  EXPECT_EQ(gunzip(member, kMaxSyncTexBytes).error(), "invalid block type");

  // The same member undamaged is whole: what it holds is read when it is not too much.
  const std::string fits = repeated_member(f.text, {.copies = 3});
  write_text(f.gz, fits);
  auto read = parse_synctex_file(f.pdf);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(page_numbers(*read), (std::vector<std::uint32_t>{1, 1, 1}));
}

// A page of SyncTeX text followed by lines the reader skips, `size` bytes in all, whose digits
// compress about as poorly as an engine's numbers do: megabytes on disk, as a long document's file.
std::string poorly_compressing_text(std::size_t size) {
  std::string text = std::string(kHeader) + "{1\n(1,3:0,0:100,100,0\n)\n}\n";
  std::uint32_t seed = 2024;
  while (text.size() < size) {
    text += '!';
    for (int i = 0; i < 63; ++i) {
      seed = seed * 1664525u + 1013904223u;
      text += static_cast<char>('0' + (seed >> 24) % 10);
    }
    text += '\n';
  }
  return text;
}

// A large compressed file is judged by what its member holds, as gzip and zlib judge it: its last
// four bytes are the member's size only where nothing follows the member, and a file cut short
// ends in any four bytes.
TEST(SyncTexFiles, ALargeFileIsReadAsGzipReadsIt) {
  const std::string text = poorly_compressing_text(std::size_t{8} << 20);
  const std::string packed = *gzip(text);
  ASSERT_GT(packed.size(), std::size_t{3} << 20);
  struct Case {
    std::string what, bytes;
  };
  std::vector<Case> cases = {
      {"bytes appended that end in what reads as a gigabyte", packed + "\n<p>mirrored copy</html>"},
      {"bytes appended that end in 3 GiB", packed + std::string("\x0d\x0a\x00\x00\x00\xc0", 6)},
  };
  for (int eighth = 1; eighth < 8; ++eighth)
    cases.push_back({"cut after " + std::to_string(eighth) + " eighths", packed.substr(0, packed.size() * eighth / 8)});
  cases.push_back({"cut before its last byte", packed.substr(0, packed.size() - 1)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reference = gunzip(c.bytes, kMaxSyncTexBytes);
    EXPECT_EQ(reference.ok() ? *reference : reference.error(), c.what.starts_with("cut") ? "unexpected end of stream" : text);
    Beside f;
    write_text(f.gz, c.bytes);
    auto data = parse_synctex_file(f.pdf);
    EXPECT_EQ(data.ok() ? "read" : data.error(), reference.ok() ? "read" : "Corrupt SyncTeX data: " + reference.error());
    if (data.ok()) {
      EXPECT_EQ(page_numbers(*data), (std::vector<std::uint32_t>{1}));
    }
  }
}

TEST(SyncTexFiles, ACompressedFileThatExpandsBeyondTheLimitIsCorrupt) {
  Beside f;
  // Identical 1 MiB members, concatenated: about 1 KiB each on disk, one more MiB each
  // decompressed. Long lines keep the reader's own work small.
  std::string megabyte;
  while (megabyte.size() < (std::size_t{1} << 20)) megabyte += std::string(1023, ' ') + "\n";
  const std::string member = *gzip(megabyte, 9);
  std::string bomb;
  for (std::size_t i = 0; i <= (kMaxSyncTexBytes >> 20); ++i) bomb += member;
  ASSERT_LT(bomb.size(), std::size_t{4} << 20);
  write_text(f.gz, bomb);
  auto data = parse_synctex_file(f.pdf);
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error(), "Corrupt SyncTeX data: decompressed data exceeds " + std::to_string(kMaxSyncTexBytes) + " bytes");
}

// What the budget counts: every record line inside a sheet, every sheet and every input
// declaration (two records, and one more for each record's size of its name), whether the needs
// keep it or not. A text at its budget is read; one record less and it is refused, for every
// search alike.
TEST(SyncTexReader, TheBudgetCountsWhatAWholeReadingKeeps) {
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t records;
  };
  const std::string name(2 * sizeof(SyncTexRecord), 'n');
  const Case cases[] = {
      {"a page and its records", "Content:\n{1\n(1,1:0,0:1,1,1\nx1,1:0,0\n)\n}1\n", 3},
      {"a page that no search keeps", "Content:\n{2\nx1,1:0,0\nx1,1:0,0\n}2\n{1\n}1\n", 4},
      {"a record line that cannot be read", "Content:\n{1\nx?\n}1\n", 2},
      {"records outside a sheet, which nothing keeps", "Content:\nx1,1:0,0\nx1,1:0,0\n{1\n}1\n", 1},
      {"a form inside a page", "Content:\n{1\n{2\nx1,1:0,0\n}1\n}1\n", 3},
      {"inputs before and after the content begins", "Input:1:a.tex\nContent:\nInput:2:" + name + "\n{1\n}1\n", 2 + 4 + 1},
      {"lines that cost nothing: closings, comments, what follows the postamble",
       "Content:\n{1\n[1,1:0,0:1,1,1\n]\n!12\n}1\nPostamble:\nx1,1:0,0\n{2\n", 2},
  };
  SyncTexNeeds none;
  none.no_records = true;
  const SyncTexNeeds needs[] = {{}, inverse_search_needs(1), forward_search_needs("/doc", "/doc/a.tex"), none};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& need : needs) {
      EXPECT_TRUE(parse_synctex_text_within(c.text, c.records, need).has_value());
      EXPECT_FALSE(parse_synctex_text_within(c.text, c.records - 1, need).has_value());
    }
    // Within its budget, a text is read as without one.
    EXPECT_EQ(page_numbers(*parse_synctex_text_within(c.text, c.records)), page_numbers(parse_synctex_text(c.text)));
  }
}

// A file of more records than the reader keeps is refused while it is read, as soon as the budget
// is passed, for every search alike: what the reader holds stays within the budget however many
// records the file holds. Here 490 MB of the shortest records, packed into about 1 MB, which the
// reader once kept whole (6 GB for each search), read in a child whose address space may grow by
// 1 GiB only.
TEST(SyncTexFiles, AFileOfMoreRecordsThanTheReaderKeepsIsRefusedWhileItIsRead) {
  Beside f;
  const std::size_t records = 54'000'000;
  write_text(f.gz, shortest_records_gz(kHeader, records));
  ASSERT_LT(fs::file_size(f.gz), std::size_t{2} << 20);
  struct Case {
    const char* what;
    SyncTexNeeds needs;
  };
  const Case cases[] = {
      {"an inverse search on its page", inverse_search_needs(1)},
      {"a forward search from its input", forward_search_needs("/doc", "/doc/main.tex")},
  };
  const std::string refusal = "Corrupt SyncTeX data: the file holds more than 8 million records, too many to read";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int outcome = run_with_memory_headroom(std::size_t{1} << 30, [&] {
      try {
        auto data = parse_synctex_file(f.pdf, c.needs);
        return !data.ok() && data.error() == refusal ? 0 : 1;
      } catch (const std::bad_alloc&) {
        return 2;
      }
    });
    EXPECT_EQ(outcome, 0) << "1: another answer, 2: out of memory, below 0: ended by a signal";
  }
}

}  // namespace
}  // namespace vellora::test
