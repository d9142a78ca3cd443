// Rendering of template texts: engine, language set-up, theorem block and localized texts.
#include <gtest/gtest.h>

#include <regex>

#include "commands/templates.h"

namespace vellora {
namespace {

using L = Language;

// One setup row: the inputs to extra_languages, and the exact engine name and LANGUAGE_SETUP text
// expected.
struct SetupCase {
  const char* label;
  L main;
  // May repeat the main language or list a language twice.
  std::vector<L> others;
  std::vector<L> required;
  const char* engine;
  // Expected without a trailing newline; the test places it between "x\n" and "\ny".
  const char* setup;
};

// pdflatex with babel unless Arabic appears as main, other or required language, in which case
// xelatex with polyglossia is used. Babel lists the main language last (english,french for main
// fr). Only an Arabic main gets numerals=maghrib. Other languages come out as arabic before french
// whatever the input order, and each adds a hint line. "ar alone" shows that others equal to main
// give no setotherlanguages line.
const SetupCase kSetupCases[] = {
    {"en alone", L::En, {}, {}, "pdflatex",
     "% Languages: pdfLaTeX + babel (the last language listed is the main one)\n"
     "\\usepackage[T1]{fontenc}\n"
     "\\usepackage[utf8]{inputenc}\n"
     "\\usepackage{lmodern}\n"
     "\\usepackage[english]{babel}"},
    {"fr with en and a repeated fr", L::Fr, {L::En, L::Fr}, {}, "pdflatex",
     "% Languages: pdfLaTeX + babel (the last language listed is the main one)\n"
     "\\usepackage[T1]{fontenc}\n"
     "\\usepackage[utf8]{inputenc}\n"
     "\\usepackage{lmodern}\n"
     "\\usepackage[english,french]{babel}\n"
     "% English text:  \\begin{otherlanguage}{english} ... \\end{otherlanguage}   or   "
     "\\foreignlanguage{english}{...}"},
    {"ar with fr", L::Ar, {L::Fr}, {}, "xelatex",
     "% Languages: XeLaTeX + polyglossia (required for Arabic)\n"
     "\\usepackage{fontspec}\n"
     "\\usepackage{polyglossia}\n"
     "\\setmainlanguage[numerals=maghrib]{arabic}\n"
     "\\setotherlanguages{french}\n"
     "\\newfontfamily\\arabicfont[Script=Arabic,Scale=1.15]{Amiri}\n"
     "\\newfontfamily\\arabicfontsf[Script=Arabic,Scale=1.15]{Amiri}\n"
     "\\newfontfamily\\arabicfonttt[Script=Arabic,Scale=1.15]{Amiri}\n"
     "% Note: with bidi, avoid the array / tabularx / colortbl packages (known clash).\n"
     "% French text:  \\begin{french} ... \\end{french}   or   \\textfrench{...}"},
    {"en with a variant requiring ar", L::En, {}, {L::Ar}, "xelatex",
     "% Languages: XeLaTeX + polyglossia (required for Arabic)\n"
     "\\usepackage{fontspec}\n"
     "\\usepackage{polyglossia}\n"
     "\\setmainlanguage{english}\n"
     "\\setotherlanguages{arabic}\n"
     "\\newfontfamily\\arabicfont[Script=Arabic,Scale=1.15]{Amiri}\n"
     "\\newfontfamily\\arabicfontsf[Script=Arabic,Scale=1.15]{Amiri}\n"
     "\\newfontfamily\\arabicfonttt[Script=Arabic,Scale=1.15]{Amiri}\n"
     "% Note: with bidi, avoid the array / tabularx / colortbl packages (known clash).\n"
     "% Arabic text:  \\begin{Arabic} ... \\end{Arabic}   or   \\textarabic{...}"},
    {"en with fr and ar given out of order", L::En, {L::Fr, L::Ar}, {}, "xelatex",
     "% Languages: XeLaTeX + polyglossia (required for Arabic)\n"
     "\\usepackage{fontspec}\n"
     "\\usepackage{polyglossia}\n"
     "\\setmainlanguage{english}\n"
     "\\setotherlanguages{arabic,french}\n"
     "\\newfontfamily\\arabicfont[Script=Arabic,Scale=1.15]{Amiri}\n"
     "\\newfontfamily\\arabicfontsf[Script=Arabic,Scale=1.15]{Amiri}\n"
     "\\newfontfamily\\arabicfonttt[Script=Arabic,Scale=1.15]{Amiri}\n"
     "% Note: with bidi, avoid the array / tabularx / colortbl packages (known clash).\n"
     "% Arabic text:  \\begin{Arabic} ... \\end{Arabic}   or   \\textarabic{...}\n"
     "% French text:  \\begin{french} ... \\end{french}   or   \\textfrench{...}"},
    {"ar alone", L::Ar, {L::Ar}, {}, "xelatex",
     "% Languages: XeLaTeX + polyglossia (required for Arabic)\n"
     "\\usepackage{fontspec}\n"
     "\\usepackage{polyglossia}\n"
     "\\setmainlanguage[numerals=maghrib]{arabic}\n"
     "\\newfontfamily\\arabicfont[Script=Arabic,Scale=1.15]{Amiri}\n"
     "\\newfontfamily\\arabicfontsf[Script=Arabic,Scale=1.15]{Amiri}\n"
     "\\newfontfamily\\arabicfonttt[Script=Arabic,Scale=1.15]{Amiri}\n"
     "% Note: with bidi, avoid the array / tabularx / colortbl packages (known clash)."},
};

TEST(TemplateRender, EngineAndLanguageSetupForEachSelection) {
  for (const auto& c : kSetupCases) {
    SCOPED_TRACE(c.label);
    const auto selection = extra_languages(c.main, c.others, c.required);
    EXPECT_EQ(render_template("{{ENGINE}}", selection), c.engine);
    // The surrounding x and y show that the block adds no newline of its own at either end.
    EXPECT_EQ(render_template("x\n{{LANGUAGE_SETUP}}\ny", selection), std::string("x\n") + c.setup + "\ny");
  }
}

TEST(TemplateRender, ExtrasFollowTheFixedOrderWithoutMainOrDuplicates) {
  // Main Fr is dropped from the others, the two En and the required En collapse to one, and Ar
  // comes before En although En was given first.
  auto s = extra_languages(L::Fr, {L::En, L::Fr, L::Ar, L::En}, {L::En});
  EXPECT_EQ(s.main, L::Fr);
  EXPECT_EQ(s.extras, (std::vector<L>{L::Ar, L::En}));
}

TEST(TemplateRender, TheoremBlockNumberingAndArabicCaptions) {
  const auto fr = extra_languages(L::Fr, {}, {});
  // With :section the theorem counter is reset per section; every other environment shares it
  // through [theorem].
  const std::string section = render_template("{{THEOREMS:section}}", fr);
  // French names, and no caption line because Arabic is not in the selection.
  EXPECT_EQ(section,
            "\\theoremstyle{plain}\n"
            "\\newtheorem{theorem}{Théorème}[section]\n"
            "\\newtheorem{lemma}[theorem]{Lemme}\n"
            "\\newtheorem{proposition}[theorem]{Proposition}\n"
            "\\newtheorem{corollary}[theorem]{Corollaire}\n"
            "\\theoremstyle{definition}\n"
            "\\newtheorem{definition}[theorem]{Définition}\n"
            "\\newtheorem{example}[theorem]{Exemple}\n"
            "\\theoremstyle{remark}\n"
            "\\newtheorem{remark}[theorem]{Remarque}");
  // Any other modifier, or none, gives the unnumbered block.
  EXPECT_NE(render_template("{{THEOREMS:part}}", fr).find("\\newtheorem{theorem}{Théorème}\n"), std::string::npos);
  // Any modifier other than section or chapter is treated as no modifier at all.
  EXPECT_EQ(render_template("{{THEOREMS:part}}", fr), render_template("{{THEOREMS}}", fr));

  const auto ar = extra_languages(L::Ar, {}, {});
  const std::string chapter = render_template("{{THEOREMS:chapter}}", ar);
  EXPECT_NE(chapter.find("\\newtheorem{theorem}{مبرهنة}[chapter]\n"), std::string::npos);
  // With Arabic as main, the block ends by appending to \captionsarabic; with :chapter it renames
  // both the proof and the chapter.
  EXPECT_TRUE(chapter.ends_with(
      "\\newtheorem{remark}[theorem]{ملاحظة}\n"
      "\\gappto\\captionsarabic{\\renewcommand{\\proofname}{البرهان}\\renewcommand{\\chaptername}{الفصل}}"));
  // With :section only the proof name is set.
  EXPECT_TRUE(render_template("{{THEOREMS:section}}", ar)
                  .ends_with("\n\\gappto\\captionsarabic{\\renewcommand{\\proofname}{البرهان}}"));
  // Arabic as an other language only: English names, and no caption line after Remark.
  EXPECT_TRUE(render_template("{{THEOREMS}}", extra_languages(L::En, {L::Ar}, {}))
                  .ends_with("\\newtheorem{remark}[theorem]{Remark}"));
}

TEST(TemplateRender, LocalizedTextsAndPlaceholdersLeftAlone) {
  const auto ar = extra_languages(L::Ar, {}, {});
  const auto en = extra_languages(L::En, {}, {});
  // The first brace stays literal, and the placeholder starts at the next one, so the title's own
  // braces survive around the text.
  EXPECT_EQ(render_template("\\title{{{S:title}}}", ar), "\\title{عنوان المستند}");
  EXPECT_EQ(render_template("{{S:def_text}}", en),
            "A map $T : X \\to X$ is a contraction if there is $k \\in [0,1)$ such that $d(Tx,Ty) \\le k\\, d(x,y)$.");
  // This key gives the English text even when the main language is Arabic.
  EXPECT_EQ(render_template("{{S:template_beamer}}", ar), "Beamer presentation");
  EXPECT_EQ(render_template("{{{ENGINE}}}", en), "{pdflatex}");
  EXPECT_EQ(render_template("% {{ENGINE}} in a comment", en), "% pdflatex in a comment");
  // Left unchanged: unknown keys, S without a key, a modifier on ENGINE or LANGUAGE_SETUP, other
  // letter case, inner spaces, a missing close, an empty name or modifier, a lone brace and the
  // empty string.
  for (const char* kept : {"{{S:nope}}", "{{S}}", "{{ENGINE:x}}", "{{LANGUAGE_SETUP:y}}", "{{engine}}",
                           "{{ ENGINE }}", "{{ENGINE", "{{S:Title}}", "{{FOO}}", "{{}}", "{{A:}}", "{", ""})
    EXPECT_EQ(render_template(kept, en), kept) << kept;
  // A placeholder left in place does not stop the ones after it from being replaced.
  EXPECT_EQ(render_template("a{{FOO}}b{{ENGINE}}c{{S:thanks}}", en), "a{{FOO}}bpdflatexcThank you for your attention");
}

TEST(TemplateRender, EveryBuiltinRendersWithoutPlaceholdersInEveryLanguage) {
  // Matches only well-formed placeholders: an upper-case name with an optional lower-case
  // modifier.
  const std::regex placeholder(R"(\{\{([A-Z_]+)(?::([a-z_]+))?\}\})");
  for (const auto& record : builtin_templates()) {
    for (const auto& variant : record.variants) {
      SCOPED_TRACE(std::string(record.id));
      // The main file is first in each variant's file list.
      const auto& main_file = variant.files.front();
      EXPECT_EQ(main_file.path, "main.tex");
      // Only lesson-plan uses CR LF; every other built-in uses LF.
      const bool crlf = record.id == "lesson-plan";
      EXPECT_TRUE(main_file.content.starts_with(crlf ? "% !TEX program = {{ENGINE}}\r\n" : "% !TEX program = {{ENGINE}}\n"));
      for (const auto& file : variant.files) {
        size_t lf = 0, crlf_count = 0;
        for (size_t i = 0; i < file.content.size(); ++i)
          if (file.content[i] == '\n') ++lf, crlf_count += i > 0 && file.content[i - 1] == '\r';
        // In a CR LF file every line end is CR LF; in the others none is.
        EXPECT_EQ(crlf_count, crlf ? lf : 0) << file.path;
        // LF files hold no CR at all, not even a lone one.
        EXPECT_EQ(file.content.find('\r') == std::string_view::npos, !crlf) << file.path;
      }
      size_t setup_lines = 0;
      // ++pos starts the next search after this hit, so each occurrence is counted once.
      for (size_t pos = 0; (pos = main_file.content.find("{{LANGUAGE_SETUP}}", pos)) != std::string_view::npos; ++pos) {
        ++setup_lines;
        EXPECT_TRUE(pos == 0 || main_file.content[pos - 1] == '\n');
        // 18 is the length of "{{LANGUAGE_SETUP}}", so this checks that the placeholder is
        // followed by a line end of either kind.
        EXPECT_TRUE(main_file.content.substr(pos + 18, 1) == "\n" || main_file.content.substr(pos + 18, 2) == "\r\n");
      }
      EXPECT_EQ(setup_lines, 1u);
      // Files after the main one must hold no placeholder at all.
      for (size_t i = 1; i < variant.files.size(); ++i)
        EXPECT_EQ(variant.files[i].content.find("{{"), std::string_view::npos) << variant.files[i].path;
      for (L main : kLanguageOrder) {
        // The second list includes the main language itself, which the selection must drop.
        for (const std::vector<L>& others : {std::vector<L>{}, std::vector<L>{L::Ar, L::Fr, L::En}}) {
          const auto selection = extra_languages(main, others, variant.requiredLanguages);
          for (const auto& file : variant.files) {
            const std::string rendered = render_template(file.content, selection);
            EXPECT_FALSE(std::regex_search(rendered, placeholder)) << file.path;
            // "\r\n" also ends with "\n", so this holds for CR LF files too.
            EXPECT_TRUE(rendered.ends_with("\n")) << file.path;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vellora

namespace vellora {
namespace {

// The preamble of a built-in's main file: everything before \begin{document}.
std::string preamble(std::string_view id, std::optional<Language> variant_language, Language main,
                     const std::vector<Language>& others) {
  // The pointer is dereferenced unchecked, so id must name a built-in.
  const BuiltinTemplate* record = find_builtin(id);
  for (const auto& variant : record->variants)
    if (variant.language == variant_language) {
      const std::string text = render_template(variant.files.front().content,
                                               extra_languages(main, others, variant.requiredLanguages));
      // Without \begin{document}, find gives npos and substr returns the whole text.
      return text.substr(0, text.find("\\begin{document}"));
    }
  // An empty result makes every line lookup in the caller fail.
  return "";
}

TEST(TemplateRender, BuiltinPreamblesForLanguageChoices) {
  using L = Language;
  // The whole preamble of blank with main fr and English as an other language, ending in the blank
  // line before \begin{document}.
  EXPECT_EQ(preamble("blank", std::nullopt, L::Fr, {L::En}),
            "% !TEX program = pdflatex\n"
            "\\documentclass[12pt,a4paper]{article}\n"
            "\\usepackage[margin=2.5cm]{geometry}\n"
            "\\usepackage{amsmath,amssymb}\n"
            "\\usepackage{graphicx}\n"
            "\\usepackage[hidelinks]{hyperref}\n"
            "% Languages: pdfLaTeX + babel (the last language listed is the main one)\n"
            "\\usepackage[T1]{fontenc}\n"
            "\\usepackage[utf8]{inputenc}\n"
            "\\usepackage{lmodern}\n"
            "\\usepackage[english,french]{babel}\n"
            "% English text:  \\begin{otherlanguage}{english} ... \\end{otherlanguage}   or   "
            "\\foreignlanguage{english}{...}\n\n");

  struct Case {
    const char* id;
    std::optional<L> variant;
    L main;
    std::vector<L> others;
    // Each entry must end a line, since "\n" is appended when searching.
    std::vector<const char*> lines;  // in this order in the preamble
  };
  const Case cases[] = {
      {"article", std::nullopt, L::Ar, {},
       {"% !TEX program = xelatex", "% Article", "\\setmainlanguage[numerals=maghrib]{arabic}",
        "\\newtheorem{theorem}{مبرهنة}[section]", "\\gappto\\captionsarabic{\\renewcommand{\\proofname}{البرهان}}",
        "\\title{عنوان المستند}", "\\author{اسم المؤلف}"}},
      {"report", std::nullopt, L::En, {L::Ar},
       {"% !TEX program = xelatex", "\\documentclass[12pt,a4paper]{report}", "\\setmainlanguage{english}",
        "\\setotherlanguages{arabic}", "\\newtheorem{theorem}{Theorem}[chapter]", "\\title{Document Title}"}},
      {"book", std::nullopt, L::Fr, {},
       {"% !TEX program = pdflatex", "% Book", "\\usepackage[french]{babel}",
        "\\newtheorem{theorem}{Théorème}[chapter]", "\\title{Titre du document}"}},
      {"beamer", std::nullopt, L::Fr, {L::En, L::Ar},
       {"% !TEX program = xelatex", "% Beamer presentation", "\\setmainlanguage{french}",
        "\\setotherlanguages{arabic,english}", "\\institute{Établissement}"}},
      {"memoire", L::Ar, L::Ar, {},
       {"% !TEX program = xelatex", "\\setmainlanguage[numerals=maghrib]{arabic}", "\\setotherlanguages{english}",
        "\\newtheorem{theorem}{مبرهنة}[chapter]"}},
      {"math-article", L::En, L::En, {},
       {"% !TEX program = pdflatex", "\\documentclass[11pt]{amsart}", "\\usepackage[english]{babel}"}},
      {"lecture-notes", L::Fr, L::Fr, {}, {"% !TEX program = pdflatex", "\\usepackage[french]{babel}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string text = preamble(c.id, c.variant, c.main, c.others);
    size_t at = 0;
    for (const char* line : c.lines) {
      // Searching from at, so each line must come after the previous match.
      const size_t found = text.find(std::string(line) + "\n", at);
      ASSERT_NE(found, std::string::npos) << line << "\n--- in ---\n" << text;
      // Moving past the start of this match makes lines that repeat or come out of order fail the
      // next search.
      at = found + 1;
    }
  }
}

}  // namespace
}  // namespace vellora
