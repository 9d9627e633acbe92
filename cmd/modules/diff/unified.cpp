#include "cmd/modules/diff/unified.h"

#include <algorithm>

namespace vorlane::modules::diff {

namespace {

enum class Op { Same, Remove, Add };

// One line of the edit and where it stands in each text (0-based; for a line
// not in a text, the position the next line of that text has).
struct Step {
  Op op;
  size_t a, b;
};

// The shortest edit from a to b. Each round d keeps the furthest x reached on
// every diagonal k = x - y; the rounds' snapshots lead back from the end.
std::vector<Step> shortestEdit(const std::vector<std::string>& a,
                               const std::vector<std::string>& b) {
  const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size());
  const long offset = n + m + 1;
  std::vector<long> v(static_cast<size_t>(2 * offset + 1), 0);
  auto at = [&](long k) -> long& { return v[static_cast<size_t>(k + offset)]; };
  // snapshots[d] holds v over the diagonals -d-1 .. d+1 as round d began.
  std::vector<std::vector<long>> snapshots;
  long rounds = 0;
  for (long d = 0;; ++d) {
    snapshots.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
    bool reached = false;
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      long y = x - k;
      while (x < n && y < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) ++x, ++y;
      at(k) = x;
      if (x >= n && y >= m) {
        reached = true;
        break;
      }
    }
    if (reached) {
      rounds = d;
      break;
    }
  }
  std::vector<Step> steps;
  long x = n, y = m;
  for (long d = rounds; d >= 0; --d) {
    const auto& snap = snapshots[static_cast<size_t>(d)];
    auto old = [&](long k) { return snap[static_cast<size_t>(k + d + 1)]; };
    long k = x - y;
    long prevK = (k == -d || (k != d && old(k - 1) < old(k + 1))) ? k + 1 : k - 1;
    long prevX = old(prevK), prevY = prevX - prevK;
    while (x > prevX && y > prevY) {
      --x, --y;
      steps.push_back({Op::Same, static_cast<size_t>(x), static_cast<size_t>(y)});
    }
    if (d == 0) break;
    if (x == prevX) {
      --y;
      steps.push_back({Op::Add, static_cast<size_t>(x), static_cast<size_t>(y)});
    } else {
      --x;
      steps.push_back({Op::Remove, static_cast<size_t>(x), static_cast<size_t>(y)});
    }
    x = prevX, y = prevY;
  }
  std::reverse(steps.begin(), steps.end());
  return steps;
}

// "-3,2": the first line (from 1) and the count; an empty range names the
// line before it, a range of one line leaves out its count, as diff -u does.
std::string range(size_t first, size_t count) {
  std::string out = std::to_string(count == 0 ? first : first + 1);
  if (count != 1) out += "," + std::to_string(count);
  return out;
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string UnifiedHunks(const std::vector<std::string>& before,
                         const std::vector<std::string>& after, size_t context) {
  const std::vector<Step> steps = shortestEdit(before, after);
  std::string out;
  size_t i = 0;
  while (i < steps.size()) {
    if (steps[i].op == Op::Same) {
      ++i;
      continue;
    }
    // A hunk: this change and every later one that at most twice the context parts from it.
    size_t start = i >= context ? i - context : 0;
    size_t last = i;
    for (size_t j = i + 1; j < steps.size() && j <= last + 2 * context + 1; ++j)
      if (steps[j].op != Op::Same) last = j;
    size_t end = std::min(steps.size(), last + 1 + context);
    size_t removed = 0, added = 0;
    std::string body;
    for (size_t j = start; j < end; ++j) {
      const Step& s = steps[j];
      if (s.op == Op::Same) {
        body += " " + before[s.a] + "\n";
        ++removed, ++added;
      } else if (s.op == Op::Remove) {
        body += "-" + before[s.a] + "\n";
        ++removed;
      } else {
        body += "+" + after[s.b] + "\n";
        ++added;
      }
    }
    out += "@@ -" + range(steps[start].a, removed) + " +" + range(steps[start].b, added) + " @@\n" +
           body;
    i = end;
  }
  return out;
}

}  // namespace vorlane::modules::diff
