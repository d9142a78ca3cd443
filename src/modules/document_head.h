#pragma once
// What the start of a TeX source says about its place in a project folder (whether it opens a
// document of its own, which files it brings in, which file it names as its root), and the
// choice of a folder's root among its TeX files from those heads.
//
// Pure functions of the bytes they are given (any bytes, not only UTF-8); callers read a bounded
// head of each file, since a preamble's \documentclass sits near its top.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

// How much of a file's start is read to judge it.
inline constexpr std::size_t kDocumentHeadBytes = 64 * 1024;

// A \documentclass comes before any \begin{document}, comments aside: the loose judgement,
// kept for folders in which no file passes the stricter one of `DocumentHead`.
bool is_whole_document(std::string_view head);

struct DocumentHead {
  // \documentclass is the first command, after comments and the few commands that may precede a
  // class (\RequirePackage, \DocumentMetadata, \pdfoutput=1, a definition such as \def\draft{1}, a
  // filecontents environment...).
  bool class_first = false;
  // The first command brings in this file (\input{preamble}): the class may come from there.
  std::optional<std::string> first_input;
  // \begin{document} stands outside comments and verbatim-like text (listings, examples).
  bool begins_document = false;
  // The files it brings in (\input, \include, \subfile, \import...), as written, each once.
  std::vector<std::string> inputs;
  // A "% !TeX root = name" line names this file's root.
  std::optional<std::string> root_named;
};

DocumentHead read_document_head(std::string_view head);

// The name of the folder's top-level TeX file that `written` (an argument of \input, \include
// or a root line) brings in: "ch1", "ch1.tex" and "./ch1" all name ch1.tex. None when no name
// of `names` (sorted) matches.
std::optional<std::string> top_level_file_named(std::string_view written, const std::vector<std::string>& names);

struct MainFileCandidate {
  std::string name;                  // a top-level .tex file of the folder
  std::optional<DocumentHead> head;  // none: not read (unreadable, or beyond the reading bound)
  bool loose_whole_document = false;  // `is_whole_document` of its head
  bool pdf_beside = false;           // name.pdf is a file of the folder
};

// Whether the file a root brings in first (outside the top level, "config/preamble") has the
// class line first; none when it cannot be read.
using FirstInputHasClass = std::function<bool(const std::string& written)>;

// The root of a folder without main.tex, given its top-level TeX files in byte order: a file
// another one names as root; else a file that no other brings in, that begins the document and
// whose class line comes first or from the file it brings in first. Among several: the one with
// its PDF beside it, then the one bringing in the most files, then byte order. With no root,
// the first loosely whole document that no other file brings in, else the first such name.
std::optional<std::string> choose_main_file(const std::vector<MainFileCandidate>& sorted,
                                            const FirstInputHasClass& first_input_has_class);

}  // namespace vellora
