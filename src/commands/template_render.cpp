// Rendering of template texts: the engine, the language set-up, theorem environments named in the
// main language, and short localized sample texts.
#include <array>
#include <string>

#include "commands/templates.h"

namespace vellora {
namespace {

// The enum's underlying values index every three-entry table in this file. Each of those tables
// must therefore stay in ar, fr, en order.
constexpr size_t index_of(Language language) { return static_cast<size_t>(language); }

// The language names that babel and polyglossia take. They are also used to build the environment
// and command names in the hint comments.
std::string_view babel_name(Language language) {
  static constexpr std::array<std::string_view, 3> kNames = {"arabic", "french", "english"};
  return kNames[index_of(language)];
}

// Capitalized names, used only in the hint comment lines.
std::string_view comment_name(Language language) {
  static constexpr std::array<std::string_view, 3> kNames = {"Arabic", "French", "English"};
  return kNames[index_of(language)];
}

// Arabic anywhere in the selection, as main or as an extra, switches the whole document to the
// XeLaTeX/polyglossia set-up and to the xelatex engine.
bool uses_arabic(const LanguageSelection& selection) {
  if (selection.main == Language::Ar) return true;
  for (Language extra : selection.extras)
    if (extra == Language::Ar) return true;
  return false;
}

// Builds the {{LANGUAGE_SETUP}} block with '\n' line ends; render_template later converts them to
// the template's usual line end.
std::string language_setup(const LanguageSelection& s) {
  std::string block;
  auto line = [&](std::string_view text) {
    block += text;
    block += '\n';
  };
  if (!uses_arabic(s)) {
    line("% Languages: pdfLaTeX + babel (the last language listed is the main one)");
    line("\\usepackage[T1]{fontenc}");
    line("\\usepackage[utf8]{inputenc}");
    line("\\usepackage{lmodern}");
    std::string names;
    // Extras come first, each followed by a comma, and the main language comes last. For example,
    // main Fr with extras {En} gives "english,french".
    for (Language extra : s.extras) (names += babel_name(extra)) += ',';
    names += babel_name(s.main);
    line("\\usepackage[" + names + "]{babel}");
    for (Language extra : s.extras) {
      const std::string name(babel_name(extra));
      line("% " + std::string(comment_name(extra)) + " text:  \\begin{otherlanguage}{" + name +
           "} ... \\end{otherlanguage}   or   \\foreignlanguage{" + name + "}{...}");
    }
  } else {
    line("% Languages: XeLaTeX + polyglossia (required for Arabic)");
    line("\\usepackage{fontspec}");
    line("\\usepackage{polyglossia}");
    // Polyglossia sets the main language apart from the others. An Arabic main language also gets
    // the maghrib numerals option.
    if (s.main == Language::Ar) line("\\setmainlanguage[numerals=maghrib]{arabic}");
    else line("\\setmainlanguage{" + std::string(babel_name(s.main)) + "}");
    if (!s.extras.empty()) {
      std::string names;
      // The comma goes before each name except the first, so there is no trailing comma. For
      // example, extras {Fr, En} give "french,english".
      for (Language extra : s.extras) {
        if (!names.empty()) names += ',';
        names += babel_name(extra);
      }
      line("\\setotherlanguages{" + names + "}");
    }
    // The Amiri font lines are written whenever Arabic is used, whether as main or as an extra.
    line("\\newfontfamily\\arabicfont[Script=Arabic,Scale=1.15]{Amiri}");
    line("\\newfontfamily\\arabicfontsf[Script=Arabic,Scale=1.15]{Amiri}");
    line("\\newfontfamily\\arabicfonttt[Script=Arabic,Scale=1.15]{Amiri}");
    line("% Note: with bidi, avoid the array / tabularx / colortbl packages (known clash).");
    // Only extras get hint lines, since text in the main language needs no switch. Arabic has its
    // own environment and command names, so it is handled apart from the others.
    for (Language extra : s.extras) {
      if (extra == Language::Ar) {
        line("% Arabic text:  \\begin{Arabic} ... \\end{Arabic}   or   \\textarabic{...}");
      } else {
        const std::string name(babel_name(extra));
        line("% " + std::string(comment_name(extra)) + " text:  \\begin{" + name + "} ... \\end{" + name +
             "}   or   \\text" + name + "{...}");
      }
    }
  }
  // Trailing white space is trimmed so the block ends without a newline. The line end that follows
  // the placeholder in the template then closes the block's last line, and no blank line is added.
  while (!block.empty() && (block.back() == '\n' || block.back() == ' ' || block.back() == '\t' ||
                            block.back() == '\r'))
    block.pop_back();
  return block;
}

// These values are the row indices into theorem_name's table, so their order must match its rows.
enum TheoremKind { kTheorem, kLemma, kProposition, kCorollary, kDefinition, kExample, kRemark };

// The environment title in the main language: the row is chosen by kind, the column by language.
std::string_view theorem_name(TheoremKind kind, Language language) {
  static constexpr std::array<std::array<std::string_view, 3>, 7> kNames = {{
      {"مبرهنة", "Théorème", "Theorem"},
      {"توطئة", "Lemme", "Lemma"},
      {"قضية", "Proposition", "Proposition"},
      {"نتيجة", "Corollaire", "Corollary"},
      {"تعريف", "Définition", "Definition"},
      {"مثال", "Exemple", "Example"},
      {"ملاحظة", "Remarque", "Remark"},
  }};
  return kNames[kind][index_of(language)];
}

std::string theorem_block(std::string_view modifier, Language main) {
  // Only "section" and "chapter" number theorems within that unit. Any other modifier, including
  // none (a plain {{THEOREMS}}), numbers them through the whole document.
  const std::string numbering =
      modifier == "section" ? "[section]" : modifier == "chapter" ? "[chapter]" : "";
  auto name = [&](TheoremKind kind) { return std::string(theorem_name(kind, main)); };
  std::string block = "\\theoremstyle{plain}\n";
  block += "\\newtheorem{theorem}{" + name(kTheorem) + "}" + numbering + "\n";
  // The environments after theorem share its counter through [theorem], so a lemma that follows
  // Theorem 1 is numbered 2.
  block += "\\newtheorem{lemma}[theorem]{" + name(kLemma) + "}\n";
  block += "\\newtheorem{proposition}[theorem]{" + name(kProposition) + "}\n";
  block += "\\newtheorem{corollary}[theorem]{" + name(kCorollary) + "}\n";
  block += "\\theoremstyle{definition}\n";
  block += "\\newtheorem{definition}[theorem]{" + name(kDefinition) + "}\n";
  block += "\\newtheorem{example}[theorem]{" + name(kExample) + "}\n";
  block += "\\theoremstyle{remark}\n";
  // The last line has no trailing newline, as in language_setup, unless the Arabic lines follow.
  block += "\\newtheorem{remark}[theorem]{" + name(kRemark) + "}";
  if (main == Language::Ar) {
    // The proof name, and the chapter name when numbering is by chapter, are appended to
    // \captionsarabic with \gappto rather than set directly. They are applied along with the
    // Arabic captions.
    block += "\n\\gappto\\captionsarabic{\\renewcommand{\\proofname}{البرهان}";
    if (modifier == "chapter") block += "\\renewcommand{\\chaptername}{الفصل}";
    block += "}";
  }
  return block;
}

// One {{S:key}} entry: the key written after the colon and its text in each language, indexed by
// index_of.
struct LocalizedText {
  std::string_view key;
  std::array<std::string_view, 3> text;  // ar, fr, en
};

constexpr LocalizedText kTexts[] = {
    {"title", {"عنوان المستند", "Titre du document", "Document Title"}},
    {"author", {"اسم المؤلف", "Nom de l'auteur", "Author Name"}},
    {"institution", {"المؤسسة", "Établissement", "Institution"}},
    {"abstract_text", {"ملخص قصير للمستند.", "Un court résumé du document.", "A short summary of the document."}},
    {"introduction", {"مقدمة", "Introduction", "Introduction"}},
    {"intro_text",
     {"اكتب هنا مقدمة المستند.", "Écrivez ici l'introduction du document.",
      "Write the introduction of the document here."}},
    {"main_results", {"النتائج الرئيسية", "Résultats principaux", "Main results"}},
    {"definitions", {"تعاريف", "Définitions", "Definitions"}},
    {"def_text",
     {"نقول إن التطبيق $T : X \\to X$ مقلص إذا وجد $k \\in [0,1)$ بحيث $d(Tx,Ty) \\le k\\, d(x,y)$.",
      "Une application $T : X \\to X$ est contractante s'il existe $k \\in [0,1)$ tel que $d(Tx,Ty) \\le k\\, "
      "d(x,y)$.",
      "A map $T : X \\to X$ is a contraction if there is $k \\in [0,1)$ such that $d(Tx,Ty) \\le k\\, d(x,y)$."}},
    {"thm_text",
     {"كل تطبيق مقلص على فضاء متري تام يقبل نقطة صامدة وحيدة.",
      "Toute application contractante d'un espace métrique complet admet un unique point fixe.",
      "Every contraction on a complete metric space has a unique fixed point."}},
    {"proof_text",
     {"المتتالية $x_{n+1} = T x_n$ متتالية كوشي، ونهايتها هي النقطة الصامدة.",
      "La suite $x_{n+1} = T x_n$ est de Cauchy et sa limite est le point fixe.",
      "The sequence $x_{n+1} = T x_n$ is Cauchy and its limit is the fixed point."}},
    {"conclusion", {"خاتمة", "Conclusion", "Conclusion"}},
    {"conclusion_text",
     {"اكتب هنا خاتمة المستند.", "Écrivez ici la conclusion du document.",
      "Write the conclusion of the document here."}},
    {"outline", {"المخطط", "Plan", "Outline"}},
    {"part_one", {"الجزء الأول", "Première partie", "Part One"}},
    {"body_text", {"اكتب نص المستند هنا.", "Écrivez votre texte ici.", "Write your text here."}},
    {"thanks", {"شكرا على حسن الإصغاء", "Merci de votre attention", "Thank you for your attention"}},
    {"template_article", {"Article", "Article", "Article"}},
    {"template_report", {"Report", "Report", "Report"}},
    {"template_book", {"Book", "Book", "Book"}},
    {"template_beamer", {"Beamer presentation", "Beamer presentation", "Beamer presentation"}},
};

// A linear search by exact key. It returns a pointer into the static table, valid for the whole
// run, or null for an unknown key, which expansion then treats as an unknown placeholder.
const std::string_view* localized_text(std::string_view key, Language main) {
  for (const auto& entry : kTexts)
    if (entry.key == key) return &entry.text[index_of(main)];
  return nullptr;
}

// Names use only A–Z and '_', modifiers only a–z and '_'; digits are allowed in neither.
bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_modifier_char(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

struct Placeholder {
  size_t length = 0;  // 0: no placeholder starts here
  std::string_view name;
  std::optional<std::string_view> modifier;
};

// Matches \{\{([A-Z_]+)(?::([a-z_]+))?\}\} at `pos`. The two character classes are disjoint from
// ':' and '}', so the greedy reading is the only one and no backtracking is needed.
Placeholder match_at(std::string_view text, size_t pos) {
  // length stays 0 on every failing path, which is how render_template tells that nothing matched.
  Placeholder p;
  if (text.compare(pos, 2, "{{") != 0) return p;
  size_t i = pos + 2;
  const size_t name_start = i;
  while (i < text.size() && is_name_char(text[i])) ++i;
  if (i == name_start) return p;
  p.name = text.substr(name_start, i - name_start);
  if (i < text.size() && text[i] == ':') {
    const size_t mod_start = ++i;
    while (i < text.size() && is_modifier_char(text[i])) ++i;
    if (i == mod_start) return p;
    p.modifier = text.substr(mod_start, i - mod_start);
  }
  // At the end of the text the comparison sees fewer than two characters and fails, so an unclosed
  // "{{NAME" at the end is not a match.
  if (text.compare(i, 2, "}}") != 0) return p;
  // Example: for "{{S:title}}" at pos 0, the name ends at index 3 and the modifier at index 9, so
  // the length is 11.
  p.length = i + 2 - pos;
  return p;
}

// Returns none for an unknown name or a wrong modifier shape, such as {{ENGINE:x}}, {{S}} or
// {{S:nope}}; render_template then copies these unchanged. THEOREMS takes any modifier or none.
std::optional<std::string> expansion(const Placeholder& p, const LanguageSelection& selection) {
  if (p.name == "ENGINE" && !p.modifier) return std::string(uses_arabic(selection) ? "xelatex" : "pdflatex");
  if (p.name == "LANGUAGE_SETUP" && !p.modifier) return language_setup(selection);
  if (p.name == "THEOREMS") return theorem_block(p.modifier.value_or(""), selection.main);
  if (p.name == "S" && p.modifier) {
    if (const auto* text = localized_text(*p.modifier, selection.main)) return std::string(*text);
  }
  return std::nullopt;
}

// The line end a text mostly uses: CR LF or LF (LF for a text without any, and on a tie). The
// blocks put in for placeholders are written with it, so a rendered file never mixes the two.
std::string_view usual_line_end(std::string_view text) {
  size_t crlf = 0, lf = 0;
  for (size_t pos = text.find('\n'); pos != std::string_view::npos; pos = text.find('\n', pos + 1))
    ++(pos > 0 && text[pos - 1] == '\r' ? crlf : lf);
  return crlf > lf ? "\r\n" : "\n";
}

// `text` with every CR LF and every bare LF written as `line_end`; a lone CR stays as it is.
std::string with_line_ends(std::string_view text, std::string_view line_end) {
  std::string out;
  // Extra room, about a sixteenth of the size, is reserved only when each LF grows to two bytes.
  out.reserve(text.size() + (line_end.size() > 1 ? text.size() / 16 : 0));
  for (size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF is dropped and its LF is written as line_end. A CR at the very end, or
    // before any other character, is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') out += line_end;
    else out += text[i];
  }
  return out;
}

}  // namespace

std::string_view language_code(Language language) {
  static constexpr std::array<std::string_view, 3> kCodes = {"ar", "fr", "en"};
  return kCodes[index_of(language)];
}

// Extras follow kLanguageOrder whatever the input order, leave out main, and appear once each even
// if listed in both inputs. For example, main En, others {En, Ar} and required {Fr} give extras
// {Ar, Fr}.
LanguageSelection extra_languages(Language main, const std::vector<Language>& others,
                                  const std::vector<Language>& required) {
  LanguageSelection selection{main, {}};
  auto has = [](const std::vector<Language>& list, Language l) {
    for (Language x : list)
      if (x == l) return true;
    return false;
  };
  for (Language language : kLanguageOrder)
    if (language != main && (has(others, language) || has(required, language))) selection.extras.push_back(language);
  return selection;
}

std::string render_template(std::string_view text, const LanguageSelection& selection) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  size_t copied = 0;
  // Every "{{" is tried. On a non-match the scan moves on one byte, so in "{{{ENGINE}}" the match
  // fails at the first brace and succeeds at the second.
  for (size_t pos = text.find("{{"); pos != std::string_view::npos; pos = text.find("{{", pos)) {
    Placeholder p = match_at(text, pos);
    if (p.length == 0) {
      ++pos;
      continue;
    }
    // Copies the literal text between the previous placeholder and this one.
    out.append(text, copied, pos - copied);
    if (auto expanded = expansion(p, selection)) out += *expanded;
    else out.append(text, pos, p.length);
    // The scan continues in the source text after the placeholder. Expansions are written only to
    // out, so they are never scanned for placeholders themselves.
    pos += p.length;
    copied = pos;
  }
  out.append(text, copied, std::string_view::npos);
  // The line end is chosen from the source text, not from out, so the inserted blocks, written
  // with '\n', do not sway the count.
  return with_line_ends(out, usual_line_end(text));
}

}  // namespace vellora
