// Line ends of rendered template files: every file is written with one kind of line end, the one
// its template text uses, whatever the blocks put in for the placeholders. A file that mixed them
// would open in the editor as changed before any edit.
#include <gtest/gtest.h>

#include <string>

#include "commands/templates.h"

namespace vellora {
namespace {

using L = Language;

struct LineEnds {
  size_t crlf = 0;
  size_t lf = 0;  // bare
};

LineEnds count_line_ends(std::string_view text) {
  LineEnds ends;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') ++(i > 0 && text[i - 1] == '\r' ? ends.crlf : ends.lf);
  return ends;
}

// Every selection a person can make: each main language alone and with the two others.
std::vector<LanguageSelection> selections(const BuiltinVariant& variant) {
  std::vector<LanguageSelection> out;
  for (L main : kLanguageOrder) {
    out.push_back(extra_languages(main, {}, variant.requiredLanguages));
    out.push_back(extra_languages(main, {L::Ar, L::Fr, L::En}, variant.requiredLanguages));
  }
  return out;
}

TEST(TemplateLineEnds, EveryBuiltInFileKeepsItsTextsOwnLineEnd) {
  size_t files = 0, crlf_files = 0;
  for (const auto& record : builtin_templates()) {
    for (const auto& variant : record.variants) {
      for (const auto& file : variant.files) {
        const LineEnds body = count_line_ends(file.content);
        ASSERT_TRUE(body.crlf == 0 || body.lf == 0) << record.id << " " << file.path << " mixes line ends itself";
        const bool windows = body.crlf > 0;
        crlf_files += windows;
        ++files;
        for (const auto& selection : selections(variant)) {
          const std::string rendered = render_template(file.content, selection);
          const LineEnds ends = count_line_ends(rendered);
          const std::string label = std::string(record.id) + " " + std::string(file.path) + " main " +
                                    std::string(language_code(selection.main)) + " with " +
                                    std::to_string(selection.extras.size()) + " others";
          EXPECT_EQ(windows ? ends.lf : ends.crlf, 0u) << label;
          EXPECT_GT(windows ? ends.crlf : ends.lf, 0u) << label;
          EXPECT_EQ(rendered.find("{{"), std::string::npos) << label;
        }
      }
    }
  }
  EXPECT_GT(files, 11u);
  // The lesson plan carries CR LF; the table covers both kinds.
  EXPECT_GE(crlf_files, 1u);
}

TEST(TemplateLineEnds, TextsOfEitherKindOrMixedComeOutWithOne) {
  const LanguageSelection en = extra_languages(L::En, {}, {});
  struct Case {
    const char* label;
    const char* text;
    const char* line_end;  // of every line of the result
  };
  const Case cases[] = {
      {"LF", "a\n{{LANGUAGE_SETUP}}\n{{THEOREMS}}\nb\n", "\n"},
      {"CR LF", "a\r\n{{LANGUAGE_SETUP}}\r\n{{THEOREMS}}\r\nb\r\n", "\r\n"},
      {"mostly CR LF", "a\r\nb\r\n{{LANGUAGE_SETUP}}\nc\r\n", "\r\n"},
      {"mostly LF", "a\nb\n{{THEOREMS}}\r\nc\n", "\n"},
      {"as many of each", "a\r\n{{THEOREMS}}\n", "\n"},
      {"no line end in the text", "{{LANGUAGE_SETUP}}", "\n"},
  };
  for (const auto& c : cases) {
    const std::string rendered = render_template(c.text, en);
    const LineEnds ends = count_line_ends(rendered);
    if (std::string_view(c.line_end) == "\n") {
      EXPECT_EQ(ends.crlf, 0u) << c.label;
      EXPECT_GT(ends.lf, 0u) << c.label;
    } else {
      EXPECT_EQ(ends.lf, 0u) << c.label;
      EXPECT_GT(ends.crlf, 0u) << c.label;
    }
  }
  // A lone CR is no line end of either kind and is left as it is; text around it is unchanged.
  EXPECT_EQ(render_template("a\rb\r\n{{ENGINE}}\r\n", en), "a\rb\r\npdflatex\r\n");
  EXPECT_EQ(render_template("x\r\n", en), "x\r\n");
}

}  // namespace
}  // namespace vellora
