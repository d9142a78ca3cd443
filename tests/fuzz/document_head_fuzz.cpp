// Fuzz target: the judgement whether a file's head opens a document of its own, on the start of
// any file a project folder may hold. Besides crashes and sanitizer reports, a comment line put
// in front must change nothing, and neither may text appended after the answer is known.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "modules/document_head.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  const bool whole = vellora::is_whole_document(head);

  auto [comment, rest] = vellora::fuzz::first_line(head);
  if (rest.data() != nullptr && vellora::is_whole_document("%" + std::string(comment) + "\n" + std::string(rest)) !=
                                    vellora::is_whole_document(rest))
    vellora::fuzz::finding("a comment line in front changed the answer");

  if (whole && !vellora::is_whole_document(std::string(head) + "\n\\begin{document}"))
    vellora::fuzz::finding("text after the class changed the answer");
  return 0;
}
