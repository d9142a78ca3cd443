// Every built-in template, created for each language it offers, compiles with the engine it
// names into a PDF with every glyph present and every font embedded, and once its auxiliary
// files are written (a second run), with nothing in the problems list: no warning, no font or
// box note.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>
#include <thread>

#include "commands/templates.h"
#include "modules/texlog.h"
#include "platform/process.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

struct Job {
  std::string label;
  Json options;  // create_project options without name and path
  fs::path folder;
  std::string engine;
  std::string failure;  // empty when the PDF is sound
};

// The engine the file asks for on its first line: "% !TEX program = xelatex".
std::string named_engine(const fs::path& main) {
  std::istringstream in(read_text(main));
  std::string first;
  std::getline(in, first);
  const std::string prefix = "% !TEX program = ";
  if (!first.starts_with(prefix)) return "";
  std::string engine = first.substr(prefix.size());
  while (!engine.empty() && (engine.back() == '\r' || engine.back() == ' ')) engine.pop_back();
  return engine;
}

// The fonts that pdffonts lists as not embedded, or the reason the list could not be read.
std::string unembedded_fonts(const fs::path& pdf) {
  auto run = platform::run_captured("pdffonts", {pdf.string()});
  if (!run || run->exit_code != 0) return "pdffonts failed: " + (run ? run->stderr_text : run.error());
  std::istringstream in(run->stdout_text);
  std::string header, rule, line, missing;
  std::getline(in, header);
  std::getline(in, rule);
  const size_t emb = header.find(" emb ");
  if (emb == std::string::npos) return "unexpected pdffonts output: " + header;
  size_t fonts = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    ++fonts;
    if (line.size() < emb + 4 || line.compare(emb + 1, 3, "yes") != 0) missing += line + "\n";
  }
  return fonts == 0 ? "no fonts in the PDF" : missing;
}

// The problems of a console log as the problems list shows them (warnings, font and box notes),
// one a line; empty when there are none.
std::string problems_in(const std::string& console) {
  std::string found;
  for (const auto& d : parse_tex_log(console))
    found += std::string(severity_name(d.severity)) + " " + d.file.value_or("?") + ":" +
             (d.line ? std::to_string(*d.line) : "") + ": " + d.message + "\n";
  return found;
}

void compile(Job& job) {
  if (job.engine != "pdflatex" && job.engine != "xelatex" && job.engine != "lualatex") {
    job.failure = "no engine named on the first line";
    return;
  }
  // The second run reads the table of contents, labels and references the first one wrote.
  Result<platform::CapturedRun> run = err("not run");
  for (int pass = 1; pass <= 2; ++pass) {
    run = platform::run_captured(job.engine, {"-interaction=nonstopmode", "-halt-on-error", "-file-line-error",
                                              "main.tex"},
                                 job.folder, {{"max_print_line", "10000"}});
    if (!run) {
      job.failure = "could not start " + job.engine + ": " + run.error();
      return;
    }
    if (run->exit_code != 0) {
      const std::string log = read_text(job.folder / "main.log");
      const size_t error = log.find("\n! ");
      job.failure = job.engine + " exited with " + std::to_string(run->exit_code) + ": " +
                    (error == std::string::npos ? run->stdout_text.substr(0, 2000) : log.substr(error, 600));
      return;
    }
  }
  const std::string log = read_text(job.folder / "main.log");
  if (std::string problems = problems_in(run->stdout_text); !problems.empty()) {
    job.failure = "problems on the second run:\n" + problems;
    return;
  }
  if (!fs::is_regular_file(job.folder / "main.pdf")) {
    job.failure = "no PDF";
    return;
  }
  if (size_t missing = log.find("Missing character"); missing != std::string::npos) {
    job.failure = "missing glyphs: " + log.substr(missing, log.find('\n', missing) - missing);
    return;
  }
  job.failure = unembedded_fonts(job.folder / "main.pdf");
}

TEST(TexTemplates, EveryBuiltinCompilesInEveryLanguageItOffers) {
  TestApp t;
  TempDir where;
  std::vector<Job> jobs;
  for (const auto& record : builtin_templates()) {
    for (const auto& variant : record.variants) {
      std::vector<Language> mains;
      if (variant.language) mains.push_back(*variant.language);
      else mains.assign(std::begin(kLanguageOrder), std::end(kLanguageOrder));
      for (Language main : mains) {
        const std::string code(language_code(main));
        jobs.push_back({std::string(record.id) + "-" + code,
                        {{"template", record.id}, {"language", code}}, {}, {}, {}});
      }
    }
  }
  // Documents in one language that carry the others beside it.
  jobs.push_back({"article-en+ar,fr", {{"template", "article"}, {"language", "en"}, {"otherLanguages", {"ar", "fr"}}},
                  {}, {}, {}});
  jobs.push_back({"blank-fr+ar", {{"template", "blank"}, {"language", "fr"}, {"otherLanguages", {"ar"}}}, {}, {}, {}});
  jobs.push_back({"report-ar+fr,en", {{"template", "report"}, {"language", "ar"}, {"otherLanguages", {"fr", "en"}}},
                  {}, {}, {}});

  for (auto& job : jobs) {
    job.folder = where / job.label;
    Json options = job.options;
    options["name"] = job.label;
    options["path"] = job.folder.string();
    Reply reply = call(t.app, "create_project", Json{{"options", options}}.dump());
    ASSERT_TRUE(reply.ok) << job.label << ": " << reply.body;
    job.engine = named_engine(job.folder / "main.tex");
  }

  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned count = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  for (unsigned i = 0; i < count; ++i)
    workers.emplace_back([&] {
      for (size_t index; (index = next++) < jobs.size();) compile(jobs[index]);
    });
  for (auto& worker : workers) worker.join();

  for (const auto& job : jobs) EXPECT_EQ(job.failure, "") << job.label << " (" << job.engine << ")";
  // Arabic documents go to XeLaTeX, the others to pdfLaTeX.
  for (const auto& job : jobs) {
    const std::string languages = job.label.substr(job.label.rfind('-') + 1);
    EXPECT_EQ(job.engine, languages.find("ar") != std::string::npos ? "xelatex" : "pdflatex") << job.label;
  }
}

}  // namespace
}  // namespace vellora::test
