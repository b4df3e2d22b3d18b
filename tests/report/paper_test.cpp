// The paper table: values rounded half-up at the third decimal as published
// tables round them, and LaTeX that sets every name as written.
#include "report/paper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cxeval::report {
namespace {

TEST(PaperTable, RoundsHalfUpAtTheThirdDecimal) {
  struct Case {
    double value;
    const char* want;
  };
  const Case cases[] = {
      {247.0 / 2000, "0.124"},                       // 0.1235 exactly, 0.12349999... in binary
      {0.12349, "0.123"},      {1.0 / 16, "0.063"},  // 0.0625: an exact half
      {2.0 / 3, "0.667"},      {0.0005, "0.001"},   {0.00049, "0.000"},
      {1.0, "1.000"},          {0.0, "0.000"},      {-0.0004, "0.000"},
      {-0.0625, "-0.063"},     {NAN, ""},           {INFINITY, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundHalfUp3(c.value), c.want) << c.value;
}

TEST(PaperTable, TsvAndLatex) {
  PaperTable t;
  t.title = "Against ref_1.txt";
  t.columns = {"Sn", "PPV"};
  t.rows = {"mcl_I2", "a&b\t%"};
  t.values = {{0.4375, NAN}, {0.5, 0.25}};
  EXPECT_EQ(PaperTsv(t), "prediction\tSn\tPPV\nmcl_I2\t0.438\t\na&b %\t0.500\t0.250\n");
  const std::string tex = PaperLatex({t});
  EXPECT_NE(tex.find("% Against ref_1.txt\n\\begin{tabular}{lrr}\n\\toprule\n"
                     "Prediction & Sn & PPV \\\\\n\\midrule\n"
                     "mcl\\_I2 & 0.438 & -- \\\\\n"
                     "a\\&b?\\% & \\textbf{0.500} & \\textbf{0.250} \\\\\n"
                     "\\bottomrule\n\\end{tabular}\n"),
            std::string::npos)
      << tex;
}

}  // namespace
}  // namespace cxeval::report
