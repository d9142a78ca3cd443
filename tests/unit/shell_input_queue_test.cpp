// The order in which the person's input reaches the page: a key waits until the page is done with
// everything before it, a press, release or close request waits for the keys before it, passing
// events keep their place behind what is held, and nothing is ever handed on out of the order it
// came in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/input_queue.h"

namespace vellora::shell {
namespace {

// A step of a script: an event coming in ("k1" a key; "p1" a press, "r1" a release, "c" a close
// request; "m1" motion, "s1" scrolling), "done X" (the page is done with X, handed on before), or
// "gone" (the page went away: everything held goes on, awaiting nothing).
struct Step {
  std::string what;
  std::vector<std::string> handed_on;  // what reaches the page at this step, in order
};

InputKind kind_of(const std::string& event) {
  switch (event[0]) {
    case 'k':
      return InputKind::Key;
    case 'm':
    case 's':
      return InputKind::Passing;
    default:
      return InputKind::Pointer;
  }
}

std::vector<std::string> names(const HandedOn<std::string>& handed_on) {
  std::vector<std::string> out;
  for (const auto& [kind, event] : handed_on) out.push_back(event);
  return out;
}

TEST(ShellInputQueue, HandsTheInputOnInTheOrderItCame) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"keys on a quick page each go as the page is done with the one before",
       {{"k1", {"k1"}}, {"done k1", {}}, {"k2", {"k2"}}, {"done k2", {}}}},
      {"keys typed while the page is busy wait, and go one at a time",
       {{"k1", {"k1"}}, {"k2", {}}, {"k3", {}}, {"done k1", {"k2"}}, {"done k2", {"k3"}}, {"done k3", {}}}},
      {"a click after keys waits for them; keys after the click wait for what it started",
       {{"k1", {"k1"}},
        {"k2", {}},
        {"p1", {}},
        {"r1", {}},
        {"k3", {}},
        {"done k1", {"k2"}},
        {"done k2", {"p1", "r1"}},
        {"done p1", {}},
        {"done r1", {"k3"}}}},
      {"clicks go while an earlier click's action goes on, when no key came between",
       {{"p1", {"p1"}}, {"r1", {"r1"}}, {"done p1", {}}, {"p2", {"p2"}}, {"r2", {"r2"}}, {"k1", {}},
        {"done r2", {}}, {"done p2", {}}, {"done r1", {"k1"}}}},
      {"a click after a key typed during an earlier click's action waits for that key",
       {{"r1", {"r1"}}, {"k1", {}}, {"p2", {}}, {"done r1", {"k1"}}, {"done k1", {"p2"}}}},
      {"motion goes at once while nothing is held, even while the page works on a press",
       {{"p1", {"p1"}}, {"m1", {"m1"}}, {"m2", {"m2"}}, {"k1", {}}, {"m3", {}}, {"done p1", {"k1", "m3"}}}},
      {"motion and scrolling keep their place behind a key that waits",
       {{"k1", {"k1"}}, {"k2", {}}, {"s1", {}}, {"m1", {}}, {"done k1", {"k2", "s1", "m1"}}, {"done k2", {}}}},
      {"a close request waits for the keys typed before it, and keys after it wait for its answer",
       {{"k1", {"k1"}}, {"c", {}}, {"k2", {}}, {"done k1", {"c"}}, {"done c", {"k2"}}}},
      {"when the page goes, everything held goes on in order",
       {{"k1", {"k1"}}, {"p1", {}}, {"m1", {}}, {"k2", {}}, {"gone", {"p1", "m1", "k2"}}, {"k3", {"k3"}}}},
      {"an answer with nothing handed on lets nothing overtake",
       {{"done k1", {}}, {"done p1", {}}, {"m1", {"m1"}}, {"k1", {"k1"}}, {"k2", {}}}},
  };
  for (const auto& c : cases) {
    InputQueue<std::string> queue;
    std::vector<std::string> came, went;
    for (const auto& step : c.steps) {
      HandedOn<std::string> now;
      if (step.what.rfind("done ", 0) == 0) {
        now = page_done(queue, kind_of(step.what.substr(5)));
      } else if (step.what == "gone") {
        now = release_all(queue);
      } else {
        came.push_back(step.what);
        now = take_in(queue, kind_of(step.what), step.what);
      }
      EXPECT_EQ(names(now), step.handed_on) << c.name << ", at " << step.what;
      for (auto& name : names(now)) went.push_back(name);
    }
    EXPECT_TRUE(std::equal(went.begin(), went.end(), came.begin())) << c.name << ": out of order";
  }
}

TEST(ShellInputQueue, AKeyNeverMeetsAnotherEventAtThePage) {
  // Two thousand events of every kind in a fixed pseudo-random order, the page answering for a
  // random one of those it has now and then: all arrive in order, and whenever a key is with the
  // page it is the only answered event there; a press is never with the page beside a key.
  InputQueue<int> queue;
  std::vector<int> went;
  std::vector<std::pair<InputKind, int>> with_page;
  unsigned seed = 12345;
  auto next = [&](unsigned n) { return seed = seed * 1103515245u + 12345u, (seed >> 16) % n; };
  auto take = [&](HandedOn<int> now) {
    for (auto& [kind, event] : now) {
      if (kind != InputKind::Passing) with_page.emplace_back(kind, event);
      went.push_back(event);
    }
    bool key_there = std::any_of(with_page.begin(), with_page.end(), [](auto& e) { return e.first == InputKind::Key; });
    ASSERT_TRUE(!key_there || with_page.size() == 1);
  };
  auto answer_one = [&] {
    auto index = next(static_cast<unsigned>(with_page.size()));
    InputKind kind = with_page[index].first;
    with_page.erase(with_page.begin() + index);
    take(page_done(queue, kind));
  };
  const InputKind kinds[] = {InputKind::Key, InputKind::Key, InputKind::Pointer, InputKind::Passing};
  for (int event = 0; event < 2000; ++event) {
    take(take_in(queue, kinds[next(4)], event));
    if (next(2) == 0 && !with_page.empty()) answer_one();
  }
  while (!with_page.empty()) answer_one();
  ASSERT_EQ(went.size(), 2000u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(went[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace vellora::shell
