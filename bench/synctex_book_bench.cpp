// Forward and inverse queries on a large compiled document, the distribution's `synctex` program
// against our own reader, query by query; the goals are printed beside the figures:
// - every query answers at least 10 times faster than the program;
// - at least 95 % of the queries answer as the program does: forward, the same page and boxes
//   that overlap the program's; inverse, the same file and line.
// The queries that differ are listed with both answers and, where the cause is known, why.
//   vellora_synctex_book_bench <pdf> [queries of each kind] [rounds] [seed]
// The queries are drawn with the seed: source lines that left a trace in the data, and points
// inside boxes of random pages (where a reader clicks).
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commands/synctex.h"
#include "modules/gzip.h"
#include "modules/number_text.h"
#include "modules/scope.h"
#include "modules/synctex_native.h"
#include "modules/synctex_search.h"
#include "platform/process.h"

using namespace vellora;
namespace fs = std::filesystem;

namespace {

// Both goals are only printed beside the figures; main returns 0 whatever they show. kGoalRatio is
// compared with tool_ms / ours_ms for each query, and kGoalAgreement with the percentage of
// queries whose answers match.
constexpr double kGoalRatio = 10;
constexpr double kGoalAgreement = 95;

// Returns the elapsed steady-clock time in milliseconds as a double, so fractions of a millisecond
// are kept.
double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Ends the whole run with exit status 1, so one failed query or read stops every measurement.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

// Processor time of this process (every thread) and of its waited-for children.
double own_cpu_ms() {
  // Adds seconds and nanoseconds into milliseconds: 2 s and 500000000 ns give 2000 + 500 = 2500
  // ms.
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
// User plus system time of children. A child is counted only once it has been waited for, so
// run_tool's before/after difference is that one run's cost.
double children_cpu_ms() {
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// One run of the distribution's program, as the commands run it, with what it said on standard
// error and the time it took.
struct ToolRun {
  std::string out, err;
  double ms = 0, cpu_ms = 0;
};
// Takes wall and child processor time around a single run of the program, not a median. A program
// that cannot start or exits nonzero aborts the bench.
ToolRun run_tool(const std::vector<std::string>& args, const fs::path& dir) {
  const double cpu = children_cpu_ms();
  const auto start = std::chrono::steady_clock::now();
  auto run = platform::run_captured("synctex", args, dir);
  ToolRun result;
  result.ms = ms_since(start);
  result.cpu_ms = children_cpu_ms() - cpu;
  if (!run || run->exit_code != 0) fail("the synctex program did not run");
  result.out = std::move(run->stdout_text);
  result.err = std::move(run->stderr_text);
  return result;
}

// Sorts the times and takes the element at size/2. With 3 rounds timed 5, 9 and 7 ms it returns 7.
// With 4 rounds it takes the upper of the two middle values. main clamps rounds to at least 1, so
// the vector is never empty.
double median_ms(int rounds, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(ms_since(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A file that cannot be opened yields no lines, so none of its records can pass the line-range
// check below.
std::vector<std::string> file_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Shows the box's top edge, v minus height. Page 3, h 72, v 200, height 10 and width 300 print as
// "p3 72.0,190.0 300.0x10.0".
std::string box_text(const ForwardBox& b) {
  char text[160];
  std::snprintf(text, sizeof text, "p%u %.1f,%.1f %.1fx%.1f", b.page, b.h, b.v - b.height, b.width, b.height);
  return text;
}

// Overlap of horizontal spans [h, h+width] and vertical spans [v-height, v], with depth ignored.
// The 0.5 slack lets boxes that nearly touch count: a at h 0 width 10 and b at h 10.4 overlap,
// since 10.4 <= 10 + 0.5.
bool overlap(const ForwardBox& a, const ForwardBox& b) {
  constexpr double slack = 0.5;
  return a.page == b.page && a.h <= b.h + b.width + slack && b.h <= a.h + a.width + slack &&
         a.v - a.height <= b.v + slack && b.v - b.height <= a.v + slack;
}

// LuaTeX's form sheets hold 100 x 100 bp boxes at the page's left edge.
bool is_form_sheet_box(const ForwardBox& b) {
  // Each of the three tests uses a tolerance of 0.01.
  return std::abs(b.width - 100) < 0.01 && std::abs(b.height - 100) < 0.01 && std::abs(b.h) < 0.01;
}

// A forward query uses tag and line, an inverse one uses page, x and y. The unused fields stay 0.
struct Query {
  bool forward = true;
  std::uint32_t tag = 0, line = 0;  // forward
  std::uint32_t page = 0;           // inverse
  double x = 0, y = 0;
};

// why stays empty when the answers match or when no known cause fits.
struct Outcome {
  std::string label;
  double tool_ms = 0, ours_ms = 0, tool_cpu_ms = 0, ours_cpu_ms = 0;
  bool same = false;
  std::string tool_answer, ours_answer, why;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: vellora_synctex_book_bench <pdf> [queries of each kind] [rounds] [seed]");
  const fs::path pdf = fs::canonical(argv[1]);
  const fs::path dir = pdf.parent_path();
  // A missing or non-numeric count or rounds argument parses as 0 with atoi and is raised to 1.
  const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const unsigned seed = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 21;

  // The whole data, once, to draw the queries from.
  const auto read_start = std::chrono::steady_clock::now();
  auto data = parse_synctex_file(pdf);
  if (!data) fail(data.error());
  const double full_read_ms = ms_since(read_start);
  // Keeps only .tex inputs inside the PDF's folder. Several tags naming the same file share one
  // cached copy of its lines.
  std::map<std::uint32_t, fs::path> project_inputs;  // tag -> file of the document's own
  std::map<fs::path, std::vector<std::string>> sources;
  for (const auto& [tag, name] : data->inputs) {
    const fs::path path = fs::weakly_canonical(synctex_name_path(dir, name));
    if (path.extension() != ".tex" || !is_inside(dir, path)) continue;
    project_inputs[tag] = path;
    if (!sources.contains(path)) sources[path] = file_lines(path);
  }
  std::size_t records = 0;
  // A set, so a (tag, line) pair recorded many times is drawn as often as one recorded once. Lines
  // beyond the file's length are left out.
  std::set<std::pair<std::uint32_t, std::uint32_t>> traced;  // (tag, line) of real source lines
  std::vector<std::uint32_t> page_numbers;
  for (const auto& page : data->pages) {
    records += page.records.size();
    // Linear search keeps each page number once, even if several pages carry it.
    if (std::find(page_numbers.begin(), page_numbers.end(), page.number) == page_numbers.end())
      page_numbers.push_back(page.number);
    for (const auto& r : page.records) {
      auto input = project_inputs.find(r.tag);
      if (input != project_inputs.end() && r.line >= 1 && r.line <= sources[input->second].size())
        traced.emplace(r.tag, r.line);
    }
  }
  std::printf("document: %zu pages, %zu records, %zu inputs (%zu of the document's own); full read %.0f ms\n",
              data->pages.size(), records, data->inputs.size(), project_inputs.size(), full_read_ms);

  // The page numbers that LuaTeX's form sheets carry (opened with the page being made, closed
  // with the number of pages already shipped): the program is known to misread those pages.
  std::set<std::uint32_t> form_pages;
  {
    // The .synctex.gz beside the PDF: main.pdf becomes main.synctex.gz. A missing file reads as an
    // empty string.
    std::ifstream in(fs::path(pdf).replace_extension("synctex.gz"), std::ios::binary);
    const std::string compressed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint32_t> open;
    std::string partial;
    // A '{' line pushes its number, or 0 if it does not parse. A '}' with a number smaller than
    // the innermost open one inserts both numbers into form_pages and pops it: "{12" then "}11"
    // add 11 and 12. Any other '}' empties the stack.
    auto line = [&](std::string_view text) {
      if (text.empty() || (text[0] != '{' && text[0] != '}')) return;
      const auto number = number_text::parse_u32(number_text::trim(text.substr(1)));
      if (text[0] == '{') {
        open.push_back(number.value_or(0));
      } else if (!open.empty()) {
        if (number && *number < open.back()) {
          form_pages.insert({*number, open.back()});
          open.pop_back();
        } else {
          open.clear();
        }
      }
    };
    (void)gunzip_pieces(compressed, kMaxSyncTexBytes, std::size_t{1} << 18, [&](std::string_view piece) {
      for (char c : piece) {
        if (c != '\n') {
          partial += c;
          continue;
        }
        line(partial);
        partial.clear();
      }
    });
  }

  // A fixed seed draws the same queries from the same data.
  std::mt19937 random(seed);
  // n must be nonzero; the modulo takes a remainder of the generator's output.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // Gives 0.1 + 0.8*k/1000 for k from 0 to 999, a range of 0.1 to 0.8992, which keeps points off
  // box edges. k = 500 gives 0.5.
  auto fraction = [&] { return 0.1 + 0.8 * (random() % 1000) / 1000.0; };
  std::vector<Query> queries;
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> lines(traced.begin(), traced.end());
  // Lines are drawn with replacement. There are no forward queries when nothing was traced.
  for (int i = 0; i < count && !lines.empty(); ++i) {
    const auto& [tag, line] = lines[pick(lines.size())];
    queries.push_back(Query{true, tag, line, 0, 0, 0});
  }
  // Assumes at least one page. A page without a usable box is skipped, so there can be fewer
  // inverse than forward queries.
  for (int i = 0; i < count; ++i) {
    const std::uint32_t number = page_numbers[pick(page_numbers.size())];
    const auto page = std::find_if(data->pages.begin(), data->pages.end(),
                                   [&](const SyncTexPage& p) { return p.number == number; });
    std::vector<const SyncTexRecord*> boxes;
    for (const auto& r : page->records)
      if (r.kind == SyncTexKind::Hbox && r.width > 0 && r.height + r.depth > 0) boxes.push_back(&r);
    if (boxes.empty()) continue;
    const auto* box = boxes[pick(boxes.size())];
    // The top is v - height, and the box spans height + depth. For h 72, width 300, v 200, height
    // 8 and depth 2, fractions of 0.5 give x 222 and y 192 + 5 = 197.
    queries.push_back(Query{false, 0, 0, number, box->h + fraction() * box->width,
                            box->v - box->height + fraction() * (box->height + box->depth)});
  }
  // The parsed data is dropped before querying.
  data = SyncTexData{};  // the queries below read the file anew, as the commands do

  std::vector<Outcome> outcomes;
  for (const auto& q : queries) {
    Outcome o;
    if (q.forward) {
      // The tag came from traced, which only holds tags of project_inputs, so this lookup never
      // inserts.
      const fs::path source = project_inputs[q.tag];
      o.label = "forward " + source.lexically_relative(dir).string() + ":" + std::to_string(q.line);
      std::vector<ForwardBox> tool, ours;
      // Column 0 is passed with the line.
      const ToolRun run = run_tool({"view", "-i", std::to_string(q.line) + ":0:" + display_path(source), "-o",
                                    display_path(pdf)},
                                   dir);
      // Only boxes on the first page the program names are kept. Records that tool_record_to_box
      // rejects are dropped.
      for (const auto& record : parse_synctex_tool_output(run.out))
        if (auto box = tool_record_to_box(record); box && (tool.empty() || box->page == tool.front().page))
          tool.push_back(*box);
      o.tool_ms = run.ms;
      o.tool_cpu_ms = run.cpu_ms;
      // Each timed round parses the file again with what the forward search needs. Processor time
      // is a mean over the rounds, while ours_ms is a median.
      const double cpu = own_cpu_ms();
      o.ours_ms = median_ms(rounds, [&] {
        auto read = parse_synctex_file(pdf, forward_search_needs(dir, source));
        if (!read) fail(read.error());
        ours = native_forward_search(*read, dir, source, q.line);
      });
      o.ours_cpu_ms = (own_cpu_ms() - cpu) / rounds;
      o.tool_answer = tool.empty() ? "nothing" : box_text(tool.front());
      o.ours_answer = ours.empty() ? "nothing" : box_text(ours.front());
      // "(+n)" counts the boxes beyond the one shown.
      if (tool.size() > 1) o.tool_answer += " (+" + std::to_string(tool.size() - 1) + ")";
      if (ours.size() > 1) o.ours_answer += " (+" + std::to_string(ours.size() - 1) + ")";
      const bool same_page = !tool.empty() && !ours.empty() && tool.front().page == ours.front().page;
      // Matches when both sides are empty, or when their first pages agree and any program box
      // overlaps any of ours. overlap also rejects boxes on other pages.
      o.same = (tool.empty() && ours.empty()) ||
               (same_page && std::any_of(tool.begin(), tool.end(), [&](const ForwardBox& t) {
                  return std::any_of(ours.begin(), ours.end(), [&](const ForwardBox& b) { return overlap(t, b); });
                }));
      // The causes are tried in order, and the first that fits is recorded.
      if (o.same) {
      } else if (!tool.empty() && std::all_of(tool.begin(), tool.end(), is_form_sheet_box)) {
        o.why = "the program marks a form sheet that LuaTeX writes before the page (a 100 x 100 bp box)";
      } else if (tool.empty() && (run.out + run.err).find("No tag for") != std::string::npos) {
        o.why = "the program knows no input of that name (\"No tag for\"): its reader skips LuaTeX's nested form "
                "sheets (\"Ignored record\") and the declaration among them";
      }
    } else {
      o.label = "inverse " + std::to_string(q.page) + ":" + number_text::fixed(q.x, 2) + ":" + number_text::fixed(q.y, 2);
      std::string tool_input, ours_input;
      std::uint32_t tool_line = 0, ours_line = 0;
      const ToolRun run = run_tool(
          {"edit", "-o",
           std::to_string(q.page) + ":" + number_text::fixed(q.x, 2) + ":" + number_text::fixed(q.y, 2) + ":" + display_path(pdf)},
          dir);
      // The first record with an Input and a positive Line is taken as the program's answer.
      for (const auto& record : parse_synctex_tool_output(run.out)) {
        auto input = tool_value(record, "Input");
        auto line = tool_value(record, "Line");
        auto number = line ? number_text::parse_i64(number_text::trim(*line)) : std::nullopt;
        if (input && number && *number > 0) {
          tool_input = std::string(number_text::trim(*input));
          tool_line = static_cast<std::uint32_t>(*number);
          break;
        }
      }
      o.tool_ms = run.ms;
      o.tool_cpu_ms = run.cpu_ms;
      const double cpu = own_cpu_ms();
      o.ours_ms = median_ms(rounds, [&] {
        auto read = parse_synctex_file(pdf, inverse_search_needs(q.page));
        if (!read) fail(read.error());
        auto hit = native_inverse_search(*read, q.page, q.x, q.y);
        ours_input = hit ? hit->input : "";
        ours_line = hit ? hit->line : 0;
      });
      o.ours_cpu_ms = (own_cpu_ms() - cpu) / rounds;
      // Both answers are turned into the same spelling: relative to the folder when inside it, a
      // full path otherwise. Differently written names for one file then compare equal. An empty
      // input becomes "nothing".
      auto answer = [&](const std::string& input, std::uint32_t line) {
        if (input.empty()) return std::string("nothing");
        const fs::path path = fs::weakly_canonical(synctex_name_path(dir, input));
        const std::string name = is_inside(dir, path) ? path.lexically_relative(dir).string() : path.string();
        return name + ":" + std::to_string(line);
      };
      o.tool_answer = answer(tool_input, tool_line);
      o.ours_answer = answer(ours_input, ours_line);
      // The file and the line must both match.
      o.same = o.tool_answer == o.ours_answer;
      if (o.same) {
      } else if (!tool_input.empty() && !is_inside(dir, fs::weakly_canonical(synctex_name_path(dir, tool_input)))) {
        o.why = "the program answers a file outside the document: it takes a form sheet for the page";
      } else if (tool_input.empty() && form_pages.contains(q.page)) {
        o.why = "the program finds nothing: LuaTeX wrote form sheets numbered like this page, which the program "
                "reads in its place";
      }
    }
    // The ratio is wall time only; an ours_ms of 0 would print infinity.
    std::printf("%-40s synctex %6.0f ms (cpu %5.0f)  ours %5.0f ms (cpu %4.0f)  %5.1fx  %s\n", o.label.c_str(), o.tool_ms,
                o.tool_cpu_ms, o.ours_ms, o.ours_cpu_ms, o.tool_ms / o.ours_ms,
                o.same ? "same" : ("differs: " + o.tool_answer + " | " + o.ours_answer).c_str());
    // Flushed so each result appears while later, slower program runs proceed.
    std::fflush(stdout);
    outcomes.push_back(o);
  }

  std::printf("\n%-44s %-9s %s\n", "goal", "figure", "measured");
  for (bool forward : {true, false}) {
    std::vector<double> ratios, cpu_ratios, ours, tool;
    // outcomes has one entry per query in the same order, so index i pairs them.
    for (std::size_t i = 0; i < queries.size(); ++i) {
      if (queries[i].forward != forward) continue;
      ratios.push_back(outcomes[i].tool_ms / outcomes[i].ours_ms);
      cpu_ratios.push_back(outcomes[i].tool_cpu_ms / outcomes[i].ours_cpu_ms);
      ours.push_back(outcomes[i].ours_ms);
      tool.push_back(outcomes[i].tool_ms);
    }
    if (ratios.empty()) continue;
    // Sorted ascending, the front ratio is the slowest query and size/2 the median.
    for (auto* list : {&ratios, &cpu_ratios, &ours, &tool}) std::sort(list->begin(), list->end());
    // Counts the queries that miss the speed goal.
    const auto below = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r < kGoalRatio; });
    std::printf("%-44s >= %-6.0fx slowest %.1fx, median %.1fx, %ld of %zu below; processor time: slowest %.1fx, "
                "median %.1fx (ours: median %.0f ms, slowest %.0f ms; synctex: median %.0f ms)\n",
                forward ? "forward: each query faster than synctex by" : "inverse: each query faster than synctex by",
                kGoalRatio, ratios.front(), ratios[ratios.size() / 2], static_cast<long>(below), ratios.size(),
                cpu_ratios.front(), cpu_ratios[cpu_ratios.size() / 2], ours[ours.size() / 2], ours.back(),
                tool[tool.size() / 2]);
  }
  // Agreement covers forward and inverse queries together.
  const auto same = std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.same; });
  // A differing query counts as explained when a cause was found for it.
  const auto explained = std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return !o.same && !o.why.empty(); });
  std::printf("%-44s >= %-4.0f %%  %.1f %% (%ld of %zu); of the %ld that differ, %ld with a known cause (listed)\n",
              "same answer as synctex", kGoalAgreement, 100.0 * static_cast<double>(same) / static_cast<double>(outcomes.size()),
              static_cast<long>(same), outcomes.size(), static_cast<long>(outcomes.size() - static_cast<std::size_t>(same)),
              static_cast<long>(explained));
  // The list appears only when at least one query differs.
  if (same < static_cast<long>(outcomes.size())) std::printf("\nqueries that differ (synctex | ours):\n");
  for (const auto& o : outcomes) {
    if (o.same) continue;
    std::printf("  %s: %s | %s\n", o.label.c_str(), o.tool_answer.c_str(), o.ours_answer.c_str());
    if (!o.why.empty()) std::printf("    why: %s\n", o.why.c_str());
  }
  return 0;
}
