#pragma once
// The line-by-line part of our SyncTeX reader: the preamble, input declarations, sheets and the
// box and node records, turned into SyncTexData as the lines arrive (the text is never held
// whole). The file-level rules (which file, gzip, UTF-8) live in synctex_native.cpp.
//
// Sheets. Engines open a sheet with "{n" and close it with "}m". pdfTeX and XeTeX write one
// sheet per page, m = n. LuaTeX also writes a sheet for every box it stores as a PDF form
// (TikZ fadings and patterns, saved box resources): before the pages and even inside an open
// page, numbered like the page being made and closed with the number of pages already shipped,
// so m < n. Such a sheet is not a page and is left out with its records; a sheet opened inside
// another one is nested, and the outer sheet goes on after it. A sheet closed as a page while an
// outer one is still open (a page left unfinished) drops the outer one.
//
// What a search needs (SyncTexNeeds) lets the reader leave out records early:
// - `page`: only the first page with that number keeps its records.
// - `wanted_input`: a node record is kept when its input is wanted, or not declared yet (engines
//   write stray tags on some nodes, and a later declaration may name a wanted input); when a
//   page ends, only the records kept for that reason and the boxes that enclose them stay, with
//   the text lines beside the empty line boxes among them (forward search marks those lines as
//   tall as their neighbours).
//   Records of an input that was declared unwanted and is declared wanted later (engines never
//   do this) make the data incomplete: the caller reads again without needs.
//
// The budget counts every line that a full reading keeps something for: each record inside a
// sheet, each sheet and each input declaration (two records, and one more for each record's size
// of its name), whether or not the needs keep it, so that a file past it is past it for every
// search. Reading stops at the first line past it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "modules/synctex_native.h"

namespace vellora::synctex_detail {

class SyncTexReader {
 public:
  SyncTexReader(const SyncTexNeeds& needs, std::uint64_t max_records);

  // Reads one line (without its line end; trailing "\r" already removed). Answers false at
  // "Postamble:" and at the first line past the budget: the rest of the text is not examined.
  bool line(std::string_view text);

  // Whether the text holds more records than the budget.
  bool over_budget() const { return over_budget_; }

  // The data read; a sheet still open is stored as a page.
  SyncTexData take();

  // Whether records were left out that a later declaration made wanted.
  bool incomplete() const { return incomplete_; }

  // The input declarations read so far.
  std::uint64_t inputs() const { return inputs_; }

 private:
  // What the reader knows of an input tag while reading with `wanted_input`.
  enum TagState : std::uint8_t {
    kUndeclared = 0,
    kWanted = 1,
    kUnwanted = 2,
    kLeftOut = 4,  // flag: some record of this tag was left out
  };

  struct Sheet {
    std::uint32_t number = 0;
    bool keep = true;  // its records are read
    std::vector<SyncTexRecord> records;
    std::vector<std::uint32_t> parents;  // indices of the open boxes
  };

  const SyncTexNeeds& needs_;
  SyncTexData data_;
  bool incomplete_ = false;
  std::uint64_t inputs_ = 0;
  std::uint64_t records_left_;  // of the budget
  bool over_budget_ = false;
  bool wanted_page_stored_ = false;

  double unit_ = 1.0, magnification_ = 1.0e3, x_offset_ = 0.0, y_offset_ = 0.0;
  double factor_ = 0, h_shift_ = 0, v_shift_ = 0;
  bool in_content_ = false;

  // Open sheets, innermost last. Entries beyond `depth_` are kept for their buffers' capacity.
  std::vector<Sheet> sheets_;
  std::size_t depth_ = 0;

  // Tag states: a flat table for the small tags that inputs have, a map for the rest.
  std::vector<std::uint8_t> small_tags_;
  std::unordered_map<std::uint32_t, std::uint8_t> large_tags_;

  // Counts what a line costs against the budget; false once the budget is passed.
  bool counted(std::uint64_t records = 1);

  bool input(std::string_view rest);
  void preamble(std::string_view line);
  bool open_sheet(std::string_view rest);
  void close_sheet(std::string_view rest);
  bool record(SyncTexKind kind, std::string_view line);

  Sheet* current() { return depth_ > 0 ? &sheets_[depth_ - 1] : nullptr; }
  // Stores the innermost sheet as a page and drops every open sheet.
  void store_page();
  // Keeps only the records a forward search can reach: those of wanted or undeclared inputs,
  // with the boxes that enclose them.
  void prune_for_inputs(std::vector<SyncTexRecord>& records);

  std::uint8_t& tag_state(std::uint32_t tag);
  std::uint8_t tag_state_or_undeclared(std::uint32_t tag) const;
};

}  // namespace vellora::synctex_detail
