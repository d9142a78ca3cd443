// Times the distribution's `synctex` program against our own reader on the same queries over
// one compiled document, and prints both figures and their ratio.
//   vellora_synctex_bench <pdf> <rounds> (forward <source> <line> | inverse <page> <x> <y>)...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "commands/synctex.h"
#include "modules/number_text.h"
#include "modules/synctex_native.h"
#include "modules/synctex_search.h"

using namespace vellora;
namespace fs = std::filesystem;

namespace {

// Returns the middle entry of the sorted times, not an average: with 4 rounds that is times[2],
// the upper of the two middle values. An empty vector would index out of range, and main keeps
// rounds at 1 or more for that reason.
double median_ms(int rounds, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Prints the reason to stderr and ends the program with status 1, so no query after a failed one
// is run.
void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // Needs the pdf, the rounds and at least one query word. A query that lacks its own arguments is
  // caught later, in the loop.
  if (argc < 4) fail("usage: vellora_synctex_bench <pdf> <rounds> (forward <source> <line> | inverse <page> <x> <y>)...");
  // canonical throws if the pdf does not exist. Its folder is both the working folder for the
  // synctex program and the base for source names.
  const fs::path pdf = fs::canonical(argv[1]);
  const fs::path dir = pdf.parent_path();
  // atoi gives 0 for text that is not a number, so rounds then becomes 1.
  const int rounds = std::max(1, std::atoi(argv[2]));

  {
    const auto start = std::chrono::steady_clock::now();
    // The full reading, which keeps every record, is timed only once.
    auto data = parse_synctex_file(pdf);
    if (!data) fail(data.error());
    std::size_t records = 0;
    for (const auto& page : data->pages) records += page.records.size();
    std::printf("document: %zu pages, %zu records, %zu inputs; full read %.1f ms\n", data->pages.size(), records,
                data->inputs.size(),
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    SyncTexNeeds none;
    none.no_records = true;
    const double check_ms = median_ms(rounds, [&] {
      if (!parse_synctex_file(pdf, none)) fail("the check refused the document");
    });
    std::printf("a reading that keeps no record (the check of its bounds before the program runs): %.1f ms\n", check_ms);
  }

  double tool_total = 0, ours_total = 0;
  // Each query uses its kind word and its arguments: i moves by 3 for forward and by 4 for
  // inverse.
  for (int i = 3; i < argc;) {
    const std::string kind = argv[i];
    std::string label, answer_tool, answer_ours;
    double tool_ms = 0, ours_ms = 0;
    // i + 2 < argc makes sure the source and the line are both present. Otherwise the query falls
    // through to the error.
    if (kind == "forward" && i + 2 < argc) {
      const fs::path source = dir / argv[i + 1];
      const auto line = static_cast<std::uint32_t>(std::atoi(argv[i + 2]));
      label = "forward " + std::string(argv[i + 1]) + ":" + argv[i + 2];
      // The -i value is line:column:file, and column 0 is used here.
      const std::vector<std::string> args{"view", "-i", std::to_string(line) + ":0:" + source.string(), "-o", pdf.string()};
      tool_ms = median_ms(rounds, [&] {
        auto out = run_synctex_tool(args, dir);
        if (!out) fail("the synctex program did not run");
        auto records = parse_synctex_tool_output(*out);
        // Only the program's first record is turned into the answer shown next to ours.
        auto box = records.empty() ? std::nullopt : tool_record_to_box(records.front());
        answer_tool = box ? "page " + std::to_string(box->page) + " v " + number_text::fixed(box->v, 2) : "nothing";
      });
      ours_ms = median_ms(rounds, [&] {
        // Each round reads the file again, keeping only what a forward search for this source
        // needs. The figure therefore includes the reading, just as each run of the program starts
        // anew.
        auto data = parse_synctex_file(pdf, forward_search_needs(dir, source));
        if (!data) fail(data.error());
        auto boxes = native_forward_search(*data, dir, source, line);
        answer_ours = boxes.empty() ? "nothing"
                                    : "page " + std::to_string(boxes[0].page) + " v " + number_text::fixed(boxes[0].v, 2);
      });
      i += 3;
    } else if (kind == "inverse" && i + 3 < argc) {
      const auto page = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
      const double x = std::atof(argv[i + 2]), y = std::atof(argv[i + 3]);
      label = "inverse " + std::string(argv[i + 1]) + ":" + argv[i + 2] + ":" + argv[i + 3];
      // The -o value is page:x:y:file, with x and y written to two decimals.
      const std::vector<std::string> args{
          "edit", "-o", std::to_string(page) + ":" + number_text::fixed(x, 2) + ":" + number_text::fixed(y, 2) + ":" + pdf.string()};
      tool_ms = median_ms(rounds, [&] {
        auto out = run_synctex_tool(args, dir);
        if (!out) fail("the synctex program did not run");
        auto records = parse_synctex_tool_output(*out);
        auto line = records.empty() ? std::nullopt : tool_value(records.front(), "Line");
        answer_tool = line ? "line " + std::string(*line) : "nothing";
      });
      ours_ms = median_ms(rounds, [&] {
        // The reading keeps only what an inverse search on this page needs.
        auto data = parse_synctex_file(pdf, inverse_search_needs(page));
        if (!data) fail(data.error());
        auto hit = native_inverse_search(*data, page, x, y);
        answer_ours = hit ? "line " + std::to_string(hit->line) : "nothing";
      });
      i += 4;
    } else {
      fail("bad query at argument " + std::to_string(i));
    }
    tool_total += tool_ms;
    ours_total += ours_ms;
    // The ratio is tool time over our time, so a value above 1 means our reader was faster.
    std::printf("%-32s synctex %8.1f ms   ours %7.1f ms   ratio %5.1fx   (%s | %s)\n", label.c_str(), tool_ms, ours_ms,
                tool_ms / ours_ms, answer_tool.c_str(), answer_ours.c_str());
  }
  // The totals add up the medians of the queries; they are not a median of the whole runs.
  std::printf("%-32s synctex %8.1f ms   ours %7.1f ms   ratio %5.1fx\n", "all queries", tool_total, ours_total,
              tool_total / ours_total);
  return 0;
}
