// The compilation records as JSON and the reading of compile options.
#include "lib/compile_json.h"

#include "support/test_app.h"

namespace vellora::test {
namespace {

TEST(CompileJson, ResultKeysInOrderWithNullsAndEscapes) {
  CompileResult r;
  r.outputPdf = std::nullopt;
  r.log = "quote \" backslash \\ line\nfeed \x01 é";
  r.diagnostics = {
      {Severity::Error, "/p/a.tex", 4294967295u, "bad", "ctx"},
      {Severity::Warning, std::nullopt, std::nullopt, "w", std::nullopt},
      {Severity::Info, "b.tex", 3, "box", std::nullopt},
      // Only a file outside the project adds a key, saying where it lies.
      {Severity::Error, "/usr/share/tex/x.sty", 45, "pkg", std::nullopt, OutsidePlace::TexInstallation},
      {Severity::Warning, "/srv/y.tex", 2, "far", std::nullopt, OutsidePlace::Elsewhere},
  };
  r.outputPdf = "/p/a.pdf";
  // Fills errors, warnings and success from the diagnostics and outputPdf, so it runs after both
  // are set. Here errors get both error diagnostics as file, line and message; warnings get only
  // the messages "w" and "far"; the info "box" goes into neither.
  derive_errors_and_warnings(r);
  r.cancelled = false;
  r.timedOut = true;
  r.durationMs = 1234;
  // A PDF exists, yet one error diagnostic is enough to make the run fail.
  EXPECT_FALSE(r.success);  // an error diagnostic
  EXPECT_EQ(*write_compile_result(r),
            R"({"success":false,"outputPdf":"/p/a.pdf","log":"quote \" backslash \\ line\nfeed \u0001 é",)"
            R"("errors":[{"file":"/p/a.tex","line":4294967295,"message":"bad"},)"
            R"({"file":"/usr/share/tex/x.sty","line":45,"message":"pkg"}],"warnings":["w","far"],)"
            R"("diagnostics":[{"severity":"error","file":"/p/a.tex","line":4294967295,"message":"bad","context":"ctx"},)"
            R"({"severity":"warning","file":null,"line":null,"message":"w","context":null},)"
            R"({"severity":"info","file":"b.tex","line":3,"message":"box","context":null},)"
            R"({"severity":"error","file":"/usr/share/tex/x.sty","line":45,"message":"pkg","context":null,)"
            R"("outsideProject":"texInstallation"},)"
            R"({"severity":"warning","file":"/srv/y.tex","line":2,"message":"far","context":null,"outsideProject":"elsewhere"}],)"
            R"("cancelled":false,"timedOut":true,"durationMs":1234})");
}

// A default record writes null for outputPdf, empty arrays for every list and 0 for durationMs.
TEST(CompileJson, EmptyResultAndSuccessRule) {
  CompileResult r;
  derive_errors_and_warnings(r);
  EXPECT_FALSE(r.success);  // no PDF
  EXPECT_EQ(*write_compile_result(r),
            R"({"success":false,"outputPdf":null,"log":"","errors":[],"warnings":[],"diagnostics":[],)"
            R"("cancelled":false,"timedOut":false,"durationMs":0})");
  // success is read from the record, so derive_errors_and_warnings runs again after outputPdf and
  // diagnostics change.
  r.outputPdf = "/x.pdf";
  r.diagnostics = {{Severity::Warning, std::nullopt, std::nullopt, "w", std::nullopt}};
  derive_errors_and_warnings(r);
  EXPECT_TRUE(r.success);  // warnings do not fail a run
}

// A record carries at most a bounded log: a longer one keeps its start and its end, cut at line
// ends, and says how much lies between.
TEST(CompileJson, LongLogKeepsItsStartAndEnd) {
  // Each line holds multi-byte UTF-8 characters, so a cut anywhere other than a line end would
  // split one.
  const std::string line = "Line of a runaway log, é and ع included.\n";
  struct Case {
    const char* name;
    std::string log;
    bool cut;
  };
  // The number of whole lines that fit in the bound; 3 * fitting lines give a log about three
  // times too long.
  const size_t fitting = kMaxLogBytes / line.size();
  // A log of exactly kMaxLogBytes is kept whole: the bound is inclusive.
  std::string exact(kMaxLogBytes, 'x');
  // The last case has kMaxLogBytes/2 bytes of 'a' and then kMaxLogBytes/2 three-byte € signs, 2 *
  // kMaxLogBytes in all, with no line end to cut at.
  const Case cases[] = {
      {"short", "a\nb\n", false},
      {"exactly the bound", exact, false},
      {"many lines", [&] { std::string s; for (size_t i = 0; i < 3 * fitting; ++i) s += line; return s; }(), true},
      {"one line without line ends", [] { std::string s(kMaxLogBytes / 2, 'a'); for (size_t i = 0; i < kMaxLogBytes / 2; ++i) s += "€"; return s; }(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompileResult r;
    r.log = c.log;
    // The record is parsed back so the log is compared with its JSON escapes undone.
    auto json = Json::parse(*write_compile_result(r));
    std::string log = json["log"].get<std::string>();
    if (!c.cut) {
      EXPECT_EQ(log, c.log);
      continue;
    }
    // The note may add up to 200 bytes. Each kept end may lose up to a partial line, hence the
    // lower bound of two lines under the limit.
    EXPECT_LE(log.size(), kMaxLogBytes + 200);
    EXPECT_GE(log.size(), kMaxLogBytes - 2 * line.size());
    size_t note = log.find("[Vellora] ");
    ASSERT_NE(note, std::string::npos);
    size_t note_end = log.find('\n', note);
    ASSERT_NE(note_end, std::string::npos);
    // Bytes left out = original size minus what was kept, the note excluded. For example, a
    // 3000-byte log written as 1100 bytes with a 100-byte note has 2000 left out.
    std::string left_out = std::to_string(c.log.size() - (log.size() - (note_end + 1 - note)));
    EXPECT_EQ(log.substr(note, note_end + 1 - note),
              "[Vellora] " + left_out + " bytes of the log are left out here; the engine's .log file holds them.\n");
    // The text before the note must be an exact prefix of the original, and the text after it an
    // exact suffix.
    EXPECT_EQ(c.log.substr(0, note), log.substr(0, note));
    EXPECT_TRUE(c.log.ends_with(log.substr(note_end + 1)));
  }
}

// Empty version and miktexPath become null. An empty fifth engine field writes no key at all.
// synctexAvailable defaults to false.
TEST(CompileJson, Installation) {
  LatexInstallation inst;
  inst.engines = {{"pdfLaTeX", "pdflatex", true, "pdfTeX 3.14", std::nullopt},
                  {"XeLaTeX", "xelatex", false, std::nullopt, std::nullopt}};
  inst.miktexPath = std::nullopt;
  EXPECT_EQ(to_json_text(latex_installation_to_json(inst)),
            R"({"engines":[{"name":"pdfLaTeX","executable":"pdflatex","available":true,"version":"pdfTeX 3.14"},)"
            R"({"name":"XeLaTeX","executable":"xelatex","available":false,"version":null}],)"
            R"("miktexPath":null,"synctexAvailable":false})");
}

struct OptionsCase {
  const char* json;
  // The exact message expected from compile_options_from_json.
  const char* error;  // nullptr: accepted
};

// Options come as an object, where unknown keys are ignored and timeoutSecs and outputDirectory
// may be null, or as a positional array of 4 or 5 elements in the order engine, outputDirectory,
// synctex, interactionMode, timeoutSecs. The largest u64 is accepted. 1e3 counts as floating point
// even though it is whole, and -1 is a wrong value rather than a wrong type.
TEST(CompileJson, OptionsDecoding) {
  const OptionsCase cases[] = {
      {R"({"engine":"xelatex","synctex":true,"interactionMode":"nonstop","extra":1})", nullptr},
      {R"({"engine":"xelatex","synctex":true,"interactionMode":"x","timeoutSecs":null,"outputDirectory":null})", nullptr},
      {R"(["pdflatex",null,false,"batch"])", nullptr},
      {R"(["pdflatex","out",false,"batch",18446744073709551615])", nullptr},
      {R"({"synctex":true,"interactionMode":"x"})", "missing field `engine`"},
      {R"({"engine":"x","interactionMode":"x"})", "missing field `synctex`"},
      {R"({"engine":"x","synctex":true})", "missing field `interactionMode`"},
      {R"({"engine":1,"synctex":true,"interactionMode":"x"})", "invalid type: integer `1`, expected a string"},
      {R"({"engine":"x","synctex":1,"interactionMode":"x"})", "invalid type: integer `1`, expected a boolean"},
      {R"({"engine":"x","synctex":true,"interactionMode":"x","timeoutSecs":30.5})",
       "invalid type: floating point `30.5`, expected u64"},
      {R"({"engine":"x","synctex":true,"interactionMode":"x","timeoutSecs":-1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"engine":"x","synctex":true,"interactionMode":"x","timeoutSecs":1e3})",
       "invalid type: floating point `1000.0`, expected u64"},
      {R"(["pdflatex",null,false])", "invalid length 3, expected struct CompileOptions with 5 elements"},
      {R"(["pdflatex",null,false,"b",1,2])", "invalid length 6, expected fewer elements in array"},
      {R"("pdflatex")", "invalid type: string \"pdflatex\", expected struct CompileOptions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto parsed = parse_json(c.json);
    // The JSON itself must parse, so each expected error comes from reading the options and not
    // from syntax.
    ASSERT_TRUE(parsed.ok());
    auto options = compile_options_from_json(parsed->value);
    // An accepted case that should have failed is compared as "accepted", giving a readable
    // failure.
    if (c.error) EXPECT_EQ(options.ok() ? std::string("accepted") : options.error(), c.error);
    else EXPECT_TRUE(options.ok()) << options.error();
  }
  auto array = compile_options_from_json(parse_json(R"(["lualatex","out",true,"scroll",7])")->value);
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(array->engine, "lualatex");
  EXPECT_EQ(array->outputDirectory, "out");
  EXPECT_TRUE(array->synctex);
  EXPECT_EQ(array->interactionMode, "scroll");
  EXPECT_EQ(array->timeoutSecs, 7u);
}

// Through the dispatcher, the decoder's message is prefixed with the argument key and the command
// name. The same holds for a duplicate key, a missing sourcePath and another command's argument.
TEST(CompileJson, OptionsErrorsComeAsArgumentErrors) {
  TestApp t;
  auto reply = call(t.app, "compile_document", R"({"sourcePath":"a.tex","options":{"engine":"pdflatex"}})");
  EXPECT_EQ(error_of(reply), "invalid args `options` for command `compile_document`: missing field `synctex`");
  reply = call(t.app, "compile_document",
               R"({"sourcePath":"a.tex","options":{"engine":"pdflatex","engine":"xelatex","synctex":true,"interactionMode":"x"}})");
  EXPECT_EQ(error_of(reply), "invalid args `options` for command `compile_document`: duplicate field `engine`");
  reply = call(t.app, "compile_document", R"({"options":{}})");
  EXPECT_EQ(error_of(reply),
            "invalid args `sourcePath` for command `compile_document`: command compile_document missing required key "
            "sourcePath");
  reply = call(t.app, "check_latex_packages", R"({"names":["a",1]})");
  EXPECT_EQ(error_of(reply),
            "invalid args `names` for command `check_latex_packages`: invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace vellora::test
