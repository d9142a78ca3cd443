// The containment filter of forward search: a box is dropped when another box of the list lies
// inside it (within a tolerance), so that enclosing boxes give way to the innermost boxes of a
// line. A generated source line can leave tens of thousands of boxes on one page, so the pairs
// are never compared one by one: the question "does another box lie inside this one" is a
// four-sided dominance query (left edge, top edge at least, right edge, bottom edge at most),
// answered for all boxes at once by divide and conquer on the left edge, a sweep on the right
// edge and a tree of prefix minima over the top edge that yields the lowest bottom edge:
// O(n log^2 n) comparisons in all.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <tuple>

#include "modules/synctex_search.h"

namespace vellora {
namespace {

constexpr double kTolerance = 0.01;

// The edges of a box, computed exactly as the containment test computes them.
struct Edges {
  double left, right, top, bottom;
};

Edges edges_of(const ForwardBox& b) { return Edges{b.h, b.h + b.width, b.v - b.height, b.v}; }

// For a box A, the edges another box B must stay within: B.left >= min_left, B.right <=
// max_right, B.top >= min_top, B.bottom <= max_bottom.
Edges bounds_of(const Edges& a) {
  return Edges{a.left - kTolerance, a.right + kTolerance, a.top - kTolerance, a.bottom + kTolerance};
}

bool comparable(const Edges& e) {
  return !std::isnan(e.left) && !std::isnan(e.right) && !std::isnan(e.top) && !std::isnan(e.bottom);
}

// The two lowest bottom edges seen, each with its box; the second belongs to another box, so a
// box asking about "some other box" can skip itself.
struct LowestTwo {
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  double first = std::numeric_limits<double>::infinity(), second = std::numeric_limits<double>::infinity();
  std::uint32_t first_box = kNone;

  void add(double bottom, std::uint32_t box) {
    if (box == first_box) {
      first = std::min(first, bottom);
    } else if (bottom < first) {
      second = first;
      first = bottom;
      first_box = box;
    } else {
      second = std::min(second, bottom);
    }
  }
  void add(const LowestTwo& other) {
    if (other.first_box != kNone) add(other.first, other.first_box);
    second = std::min(second, other.second);
  }
  double excluding(std::uint32_t box) const { return box == first_box ? second : first; }
};

// Prefix minima over the ranks of top edges, highest top edge first: "the lowest bottom edge
// among the boxes whose top edge is at least t". Insertions are undone after each merge step.
class TopEdgeTree {
 public:
  explicit TopEdgeTree(std::size_t size) : nodes_(size + 1) {}

  void insert(std::size_t rank, double bottom, std::uint32_t box) {
    for (std::size_t i = rank + 1; i < nodes_.size(); i += i & (~i + 1)) {
      if (nodes_[i].first_box == LowestTwo::kNone) touched_.push_back(i);
      nodes_[i].add(bottom, box);
    }
  }
  // Over the ranks 0 .. count-1.
  LowestTwo lowest(std::size_t count) const {
    LowestTwo result;
    for (std::size_t i = count; i > 0; i -= i & (~i + 1)) result.add(nodes_[i]);
    return result;
  }
  void clear() {
    for (std::size_t i : touched_) nodes_[i] = LowestTwo{};
    touched_.clear();
  }

 private:
  std::vector<LowestTwo> nodes_;
  std::vector<std::size_t> touched_;
};

class ContainmentQuery {
 public:
  explicit ContainmentQuery(const std::vector<Edges>& boxes)
      : boxes_(boxes), bounds_(boxes.size()), holds_another_(boxes.size(), false), tree_(boxes.size()) {
    for (std::size_t i = 0; i < boxes.size(); ++i) bounds_[i] = bounds_of(boxes[i]);
    // Top edges ranked from the highest value down, so that "top >= t" is a prefix.
    tops_.reserve(boxes.size());
    for (const auto& b : boxes) tops_.push_back(b.top);
    std::sort(tops_.begin(), tops_.end(), std::greater<>());
    tops_.erase(std::unique(tops_.begin(), tops_.end()), tops_.end());

    // Events ordered by left edge, highest first: a box (as a point) comes before every query
    // whose bound it meets; on equal values points come first, since the bound is inclusive.
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
      events_.push_back(Event{boxes[i].left, i, true});
      events_.push_back(Event{bounds_[i].left, i, false});
    }
    std::sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
      if (a.key != b.key) return a.key > b.key;
      return a.point && !b.point;
    });
    solve(0, events_.size());
  }

  bool holds_another(std::size_t box) const { return holds_another_[box]; }

 private:
  struct Event {
    double key;
    std::uint32_t box;
    bool point;  // the box itself, or the question about it
  };

  const std::vector<Edges>& boxes_;
  std::vector<Edges> bounds_;
  std::vector<bool> holds_another_;
  std::vector<double> tops_;
  std::vector<Event> events_;
  TopEdgeTree tree_;
  std::vector<std::uint32_t> points_, queries_;

  std::size_t top_rank(double top) const {
    return static_cast<std::size_t>(std::lower_bound(tops_.begin(), tops_.end(), top, std::greater<>()) - tops_.begin());
  }
  // How many ranks hold a top edge of at least `bound`.
  std::size_t ranks_at_least(double bound) const {
    return static_cast<std::size_t>(std::upper_bound(tops_.begin(), tops_.end(), bound, std::greater<>()) - tops_.begin());
  }

  // Answers the questions of events [from, to) about the points of the same range.
  void solve(std::size_t from, std::size_t to) {
    if (to - from < 2) return;
    const std::size_t middle = from + (to - from) / 2;
    solve(from, middle);
    solve(middle, to);

    // Points of the first half meet the left-edge bound of every question of the second half.
    points_.clear();
    queries_.clear();
    for (std::size_t i = from; i < middle; ++i)
      if (events_[i].point) points_.push_back(events_[i].box);
    for (std::size_t i = middle; i < to; ++i)
      if (!events_[i].point && !holds_another_[events_[i].box]) queries_.push_back(events_[i].box);
    if (points_.empty() || queries_.empty()) return;
    std::sort(points_.begin(), points_.end(), [&](std::uint32_t a, std::uint32_t b) { return boxes_[a].right < boxes_[b].right; });
    std::sort(queries_.begin(), queries_.end(), [&](std::uint32_t a, std::uint32_t b) { return bounds_[a].right < bounds_[b].right; });
    std::size_t next = 0;
    for (std::uint32_t q : queries_) {
      const Edges& bound = bounds_[q];
      for (; next < points_.size() && boxes_[points_[next]].right <= bound.right; ++next)
        tree_.insert(top_rank(boxes_[points_[next]].top), boxes_[points_[next]].bottom, points_[next]);
      if (tree_.lowest(ranks_at_least(bound.top)).excluding(q) <= bound.bottom) holds_another_[q] = true;
    }
    tree_.clear();
  }
};

}  // namespace

std::vector<std::uint32_t> equal_box_classes(const std::vector<ForwardBox>& boxes, std::uint32_t& classes) {
  // Sorted by their five values, equal boxes (== on each value: -0 equals 0, a value that is not a
  // number equals nothing) lie side by side; a box with such a value is a class of its own.
  auto has_nan = [](const ForwardBox& b) {
    return std::isnan(b.h) || std::isnan(b.v) || std::isnan(b.width) || std::isnan(b.height);
  };
  std::vector<std::uint32_t> order;
  order.reserve(boxes.size());
  for (std::uint32_t i = 0; i < boxes.size(); ++i)
    if (!has_nan(boxes[i])) order.push_back(i);
  auto key = [&](std::uint32_t i) {
    const auto& b = boxes[i];
    return std::make_tuple(b.page, b.h, b.v, b.width, b.height);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
  std::vector<std::uint32_t> class_of(boxes.size(), LowestTwo::kNone);
  classes = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && boxes[order[k]] == boxes[order[k - 1]]) class_of[order[k]] = class_of[order[k - 1]];
    else class_of[order[k]] = classes++;
  }
  for (std::uint32_t i = 0; i < boxes.size(); ++i)
    if (class_of[i] == LowestTwo::kNone) class_of[i] = classes++;
  return class_of;
}

std::vector<ForwardBox> distinct_boxes(const std::vector<ForwardBox>& boxes) {
  std::uint32_t classes = 0;
  const auto class_of = equal_box_classes(boxes, classes);
  std::vector<bool> seen(classes, false);
  std::vector<ForwardBox> kept;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (seen[class_of[i]]) continue;
    seen[class_of[i]] = true;
    kept.push_back(boxes[i]);
  }
  return kept;
}

std::vector<ForwardBox> innermost_boxes(const std::vector<ForwardBox>& boxes) {
  // Equal boxes do not count as lying inside each other: each class of them is asked about once.
  std::uint32_t classes = 0;
  const auto class_of = equal_box_classes(boxes, classes);
  std::vector<Edges> edges;
  std::vector<std::uint32_t> comparable_of(classes, LowestTwo::kNone);  // class -> its index among the comparable
  std::vector<bool> seen(classes, false);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (seen[class_of[i]]) continue;
    seen[class_of[i]] = true;
    // A box with an edge that is not a number lies inside nothing and holds nothing.
    const Edges e = edges_of(boxes[i]);
    if (!comparable(e)) continue;
    comparable_of[class_of[i]] = static_cast<std::uint32_t>(edges.size());
    edges.push_back(e);
  }
  const ContainmentQuery query(edges);
  std::vector<ForwardBox> kept;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const std::uint32_t c = comparable_of[class_of[i]];
    if (c == LowestTwo::kNone || !query.holds_another(c)) kept.push_back(boxes[i]);
  }
  return kept.empty() ? boxes : kept;
}

}  // namespace vellora
