// The document head reader on heads that open what they never close, at sizes where a reader
// that looks for the closing brace again at each command would run for hours.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "modules/document_head.h"

namespace vellora::test {
namespace {

// `piece` over and over, cut at `size` bytes.
std::string repeated(const std::string& piece, std::size_t size) {
  std::string text = piece;
  while (text.size() < size) text += text;
  text.resize(size);
  return text;
}

// 4 MiB of each shape. A 64 KiB head of "\input{" took 0.36 s when each command searched the
// rest of the head for its closing brace: 4 MiB would take about 25 minutes that way, while a
// linear reader takes well under a second even under the sanitizers.
constexpr std::size_t kHugeHead = 4 << 20;

TEST(DocumentHead, HeadsThatNeverCloseAreReadInLinearTime) {
  const char* const shapes[] = {
      "\\input{",           "\\include {",      "\\begin{",         "\\end{",
      "\\import{a/}{",      "\\newcommand\\x[", "\\def\\x#1{",      "\\includegraphics[",
      "\\includegraphics{", "\\iffalse\\ifx",   "\\begin{verbatim", "\\begin{verbatim}\\end{verbati",
      "{\\input{",          "\\lstinputlisting[language={",
  };
  for (const char* shape : shapes) {
    const std::string text = repeated(shape, kHugeHead);
    const DocumentHead head = read_document_head(text);
    EXPECT_TRUE(head.inputs.empty()) << shape;
    EXPECT_FALSE(is_whole_document(text)) << shape;
  }
}

// Many files brought in are each listed once, without comparing each with all listed before
// (which took minutes on these 300,000).
TEST(DocumentHead, ManyInputsAreListedOnceInLinearTime) {
  std::string text = "\\documentclass{book}\n\\begin{document}\n";
  constexpr int kInputs = 300'000;
  text.reserve(kInputs * 32);
  char line[64];
  for (int i = 0; i < kInputs; ++i) text.append(line, std::snprintf(line, sizeof line, "\\input{c%d}\\include{c%d}\n", i, i));
  const DocumentHead head = read_document_head(text);
  ASSERT_EQ(head.inputs.size(), static_cast<std::size_t>(kInputs));
  EXPECT_EQ(head.inputs.front(), "c0");
  EXPECT_EQ(head.inputs.back(), "c" + std::to_string(kInputs - 1));
}

}  // namespace
}  // namespace vellora::test
