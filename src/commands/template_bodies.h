#pragma once
// The texts of the built-in templates' files, with their placeholders.
#include <string_view>

namespace vellora::bodies {

struct MemoireBodies {
  std::string_view main;
  std::string_view titlepage;
  std::string_view introduction;
  std::string_view chapter1;
  std::string_view chapter2;
  std::string_view conclusion;
};

extern const std::string_view blank;
extern const std::string_view article;
extern const std::string_view report;
extern const std::string_view book;
extern const MemoireBodies memoire_ar;
extern const MemoireBodies memoire_fr;
extern const MemoireBodies memoire_en;
extern const std::string_view math_article_en;
extern const std::string_view math_article_ar;
extern const std::string_view exercises_ar;
// Written with CR LF line ends.
std::string_view lesson_plan_ar();
extern const std::string_view lecture_notes_fr;
extern const std::string_view defense_fr;
extern const std::string_view beamer;

}  // namespace vellora::bodies
