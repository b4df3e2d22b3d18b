#include <gtest/gtest.h>

#include "harness.h"

namespace cxeval::test {
namespace {

TEST(GoEndToEnd, WorkedExample) {
  TempDir d;
  d.Write("c.txt", "C1 A B C\nC2 B A\nC3 A\nC4\n");
  d.Write("s.txt", "A B 0.9\nA C 0.3\nB C 0.6\n");
  d.Write("ids.txt", "A\nB\nC\n");
  RunResult r = RunCxeval(d.path(), {"c.txt", "GO", "s.txt", "ids.txt", "0.5", "out.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "#ids: 3\nscore: 0.720\n");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 4\n"
            "0.250 1 3 1.8 0.600\t3 1.8 0.600\n"
            "0.500 2 5 3.6 0.720\t4 2.7 0.675\n"
            "0.500 2 5 3.6 0.720\t4 2.7 0.675\n");
}

}  // namespace
}  // namespace cxeval::test
