#pragma once
// What the start of a TeX source says about its place in a project folder (whether it holds a
// document's class line and its \begin{document}, which files it brings in, which file it names
// as its root), and the choice of a folder's root among its TeX files from those heads.
//
// Pure functions of the bytes they are given (any bytes, not only UTF-8), each in time linear in
// their size; callers read a bounded head of each file, since a preamble sits near its top, and
// say whether the file went on past it.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

// How much of a file's start is read to judge it.
inline constexpr std::size_t kDocumentHeadBytes = 64 * 1024;

// How many files deep a root's inputs are followed to find its class line and its
// \begin{document} (root, settings file, body, and a little more).
inline constexpr int kInputDepth = 5;
// How many of a file's inputs are followed so: a class line comes from one of the first few.
inline constexpr std::size_t kInputsFollowed = 64;

// A \documentclass comes before any \begin{document}, comments aside: the loose judgement,
// kept for folders in which no file passes the stricter one of `DocumentHead`.
bool is_whole_document(std::string_view head);

// Everything below but the root line stands outside comments, \iffalse...\fi and verbatim-like
// text (listings, examples, a definition's body), and before \end{document}. An argument left
// open ends at a blank line, as TeX ends it ("Paragraph ended before \input was complete"), but
// for the few commands whose argument may hold one; one that never ends takes the rest.
struct DocumentHead {
  // The class line (\documentclass or \documentstyle) before any \begin{document}: how many of
  // `inputs` come before it.
  std::optional<std::size_t> class_at;
  // The first \begin{document}: how many of `inputs` come before it.
  std::optional<std::size_t> document_at;
  // Typeset text stands before the class line, the first input or \begin{document}, whichever
  // comes first ("Notes on \documentclass..."): no root starts so. What follows a command on its
  // line (its arguments: \pdfcompresslevel=9) and text inside braces or brackets is not counted.
  bool text_first = false;
  // The files TeX reads as part of this one (\input, \include, \subfile, \import...), as
  // written, each once, in order.
  std::vector<std::string> inputs;
  // The files shown rather than read (\includegraphics, \includestandalone, \includepdf,
  // \lstinputlisting and the like): pictures and listings of this document. As written, each
  // once; lists such as \includepdfmerge{a.pdf,1-3,b.pdf} give each item.
  std::vector<std::string> shown;
  // Those of `shown` that \includestandalone shows: in its usual mode it reads their TeX source
  // as part of this document.
  std::vector<std::string> shown_from_source;
  // A "% !TeX root = name" line names this file's root: the first in the head, wherever it stands
  // (editors read it as plain text, in text that TeX skips too).
  std::optional<std::string> root_named;
  // A subfile's class line, \documentclass[thesis]{subfiles}, names the main document whose
  // preamble it is built with: the last of its options, as written.
  std::optional<std::string> main_named;
};

// Where a head ends: with its file, or cut at a limit while the file goes on. A root line, a
// command's name or a name after \input that runs on to the cut is not read: cut, it would
// name another file ("% !TeX root = thesis.tex" cut to "thes").
enum class HeadEnd { FileEnd, Cut };

DocumentHead read_document_head(std::string_view head, HeadEnd end = HeadEnd::FileEnd);

struct MainFileCandidate {
  std::string name;                   // a top-level TeX file of the folder (.tex or .ltx)
  std::optional<DocumentHead> head;   // none: not read (unreadable, or beyond the reading bound)
  bool loose_whole_document = false;  // `is_whole_document` of its head
  bool pdf_beside = false;            // its PDF is a file of the folder
  bool root_only = false;             // chosen only as a whole document, never as a fallback (.ltx)
};

// Where a folder's files find what they read.
struct FolderReading {
  // The path relative to the folder ("ch1.tex", "config/preamble.tex") of the file that TeX reads
  // for a name written in \input and the like, or in a root line; none when no file answers.
  std::function<std::optional<std::string>(std::string_view written)> find;
  // The head of a file that `find` gave and that is none of the top-level TeX files (one below the
  // top level, or one without a TeX name), read once whoever asks; none when it cannot be read or
  // the reading bound is spent.
  std::function<const DocumentHead*(const std::string& path)> head_elsewhere;
};

// The root of a folder without main.tex, given its top-level TeX files in byte order:
// 1. a file that another one names in its root line;
// 2. else a whole document that a subfile names as its main, unless another file reads or shows
//    it (a chapter compiled on its own that the main does not read yet is built through it, and
//    is no root);
// 3. else a root: a whole document, its class line coming before its \begin{document} once the
//    files it reads are followed (kInputsFollowed of each, kInputDepth deep), that no other file
//    reads or shows. A wrapper (a file that no other reads, with neither line of its own, that
//    reads a whole document, as a print version does with \def\printversion{} \input{book}) is
//    no root and does not make the file it reads one that is brought in; a file of inputs that
//    another reads, or shows from its source, is never a wrapper.
//    Among several at one step: the one with its PDF beside it, then one without text before its
//    class line, then the one reading the most files, then byte order;
// 4. with no root, the first loosely whole .tex document that no other file brings in, else the
//    first such .tex name, else the first .tex name.
std::optional<std::string> choose_main_file(const std::vector<MainFileCandidate>& sorted,
                                            const FolderReading& reading);

}  // namespace vellora
