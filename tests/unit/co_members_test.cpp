#include "go/co_members.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace cxeval {
namespace {

// Answers against every pair of every line, with questions grouped by the
// first protein as similarity files give them, over more groups than the
// checker's marks can tell apart before they start again, and with
// complexes small, large and named twice.
TEST(CoMembers, AnswersAsTheComplexesSay) {
  // One large complex (answered by a bit mask), and more large complexes
  // than the masks take (answered by their marks).
  for (int large_complexes : {1, 300}) {
    SCOPED_TRACE(large_complexes);
    std::mt19937_64 rng(11);
    const int32_t proteins = 400;
    std::vector<int32_t> lines;
    std::set<std::pair<int32_t, int32_t>> shared;
    auto add = [&](std::vector<int32_t> members) {
      for (size_t x = 0; x < members.size(); ++x)
        for (size_t y = 0; y < members.size(); ++y)
          if (x != y) shared.insert({members[x], members[y]});
      lines.insert(lines.end(), members.begin(), members.end());
      lines.push_back(-1);
    };
    for (int c = 0; c < 300; ++c) {
      std::vector<int32_t> m(2 + rng() % 6);
      for (int32_t& p : m) p = static_cast<int32_t>(rng() % proteins);
      add(m);
    }
    for (int c = 0; c < large_complexes; ++c) {
      std::vector<int32_t> large(CoMembers::kLarge + 1 + c % 20);
      for (size_t k = 0; k < large.size(); ++k)
        large[k] = static_cast<int32_t>((k * 7 + static_cast<size_t>(c) * 131) % proteins);
      add(large);
    }
    add({5});  // one member pairs nobody
    CoMembers m(std::move(lines), proteins);
    CoMembers::Checker check(m);
    size_t wrong = 0;
    for (int group = 0; group < 700; ++group) {
      int32_t a = static_cast<int32_t>(rng() % proteins);
      for (int q = 0; q < 40; ++q) {
        int32_t b = static_cast<int32_t>(rng() % proteins);
        if (check.Share(a, b) != (shared.count({a, b}) > 0)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace cxeval
