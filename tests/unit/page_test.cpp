// The report page and the text escaping every page and figure uses.
#include "plot/page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "plot/text.h"

namespace cxeval::plot {
namespace {

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(Text, MarkupAndFileLabels) {
  EXPECT_EQ(MarkupText("<script>a&b\"c'</script>"),
            "&lt;script&gt;a&amp;b&quot;c&apos;&lt;/script&gt;");
  EXPECT_EQ(MarkupText("x\ty\xff\xC3\xA9"), "x?y\xEF\xBF\xBD\xC3\xA9");
  EXPECT_EQ(CleanText("<b>\x01"), "<b>?");
  EXPECT_EQ(CharCount("\xC3\xA9t\xC3\xA9"), 3u);
  struct Case {
    std::vector<std::string> paths, labels;
  };
  const Case cases[] = {
      {{"out/mcl/go.txt.gz", "x.tar.txt", ".hidden", "dir/"}, {"go", "x.tar", ".hidden", "dir"}},
      {{"out/mcl/go.txt", "out/noisy/go.txt", "go.tsv"}, {"mcl", "noisy", "go"}},
      {{"out/go/go.txt", "out/noisy/go.txt", "go.tsv"}, {"go/go", "noisy", "go"}},
      {{"a/run/go.txt", "b/run/go.txt"}, {"a", "b"}},
      {{"mcl_I2/igo.txt", "mcl_I3/igo.txt"}, {"mcl_I2", "mcl_I3"}},
      {{"go.txt", "go.txt"}, {"go", "go"}},  // nothing tells them apart
  };
  for (const Case& c : cases) EXPECT_EQ(FileLabels(c.paths), c.labels);
}

ReportPage Fixture() {
  ReportPage page;
  page.title = "Report <of> tests";
  SummaryGroup g;
  g.title = "Coherence <of> tests";
  g.columns = {{"Prediction", "the file", 0},
               {"GO score", "members-weighted <mean>", +1},
               {"p", "a p-value", -1},
               {"note", "", 0}};
  g.rows = {{TextCell("<script>alert(1)</script>"), NumberCell(0.5, 3), NumberCell(0.01, 2),
             TextCell("")},
            {TextCell("mcl"), NumberCell(0.7, 3), NumberCell(0.01, 2), TextCell("a&b")},
            {TextCell("none"), NumberCell(NAN, 3), NumberCell(0.2, 2), TextCell("")}};
  g.rows[0][1].sub = "0.100 \xC2\xB1 0.010\np < 1/101";
  page.summary.push_back(g);
  PageMethod go;
  go.method = Method::kGo;
  go.score_name = "Mean pair similarity";
  for (const char* name : {"<script>alert(1)</script>", "mcl", "none"}) {
    Series s;
    s.name = name;
    s.rows.push_back({{0.5, 1, 2, 1.0, 0.5, 1, 0.5, 0.5}});
    s.rows.push_back({{1.0, 2, 5, 2.5, 0.5, 4, 2.0, 0.5}});
    go.curves.push_back(s);
    go.distributions.push_back({name, {0.1, 0.5, NAN, 0.9}, {0.5, 0.3, 0.05, {}}});
  }
  page.methods.push_back(go);
  page.complex_columns = {"Label", "Best term"};
  page.predictions = {{"<script>alert(1)</script>", "", {{1, {"C1", "<b>DNA</b> repair"}}}, {}},
                      {"mcl", "no protein in any evidence", {}, {{7, {"C7", ""}}}}};
  page.inputs = {{"prediction", "dir/<x>.txt"}};
  page.options = {{"--random", "100"}};
  page.version = "1.0.0";
  page.date = "2026-12-16 04:00 UTC";
  return page;
}

// Every text is escaped (a label "<script>" shows as text), the best value of
// each ranked column is marked (ties both), and nothing is fetched.
TEST(Page, EscapedSelfContainedAndMarked) {
  const std::string html = RenderPage(Fixture());
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(Count(html, "<script"), 1u);  // the sorting script alone
  EXPECT_EQ(Count(html, "</script>"), 1u);
  EXPECT_GE(Count(html, "&lt;script&gt;alert(1)&lt;/script&gt;"), 4u);
  EXPECT_EQ(Count(html, "<b>"), 0u);
  EXPECT_NE(html.find("&lt;b&gt;DNA&lt;/b&gt; repair"), std::string::npos);
  EXPECT_NE(html.find("members-weighted &lt;mean&gt;"), std::string::npos);
  EXPECT_NE(html.find("dir/&lt;x&gt;.txt"), std::string::npos);
  for (const char* remote : {"src=", "http:", "https:", "@import", "url("}) {
    std::string rest = html;
    for (size_t at; (at = rest.find("http://www.w3.org/2000/svg")) != std::string::npos;)
      rest.erase(at, 26);
    EXPECT_EQ(rest.find(remote), std::string::npos) << remote;
  }
  // Best: 0.700 (higher is better), and both 0.01 (lower is better).
  EXPECT_EQ(Count(html, "class=\"num best\""), 3u);
  EXPECT_NE(html.find("<td class=\"num best\" data-v=\"0.69999999999999996\">0.700</td>"),
            std::string::npos);
  char nan[16];
  std::snprintf(nan, sizeof nan, "%.3f", NAN);
  EXPECT_EQ(html.find(std::string(">") + nan + "</td>"), std::string::npos)
      << "a value built on nothing is never printed";
  EXPECT_NE(html.find("<td>\xE2\x80\x93</td>"), std::string::npos)
      << "it is left empty (a dash), neither marked nor sortable";
  // One curve figure per method, one histogram per prediction and method.
  EXPECT_EQ(Count(html, "<svg "), 4u);
  EXPECT_EQ(Count(html, "class=\"curves\""), 1u);
  EXPECT_EQ(Count(html, "class=\"dist\""), 3u);
  EXPECT_NE(html.find("<a href=\"complexes.tsv\" title=\"row 7 of complexes.tsv\">7</a>"),
            std::string::npos);
  EXPECT_NE(html.find("no protein in any evidence"), std::string::npos);
  // The random baseline is on the page, not only in a tooltip.
  EXPECT_NE(html.find("<span class=\"sub\">0.100 \xC2\xB1 0.010<br>p &lt; 1/101</span>"),
            std::string::npos);
  EXPECT_NE(html.find("<h3>Coherence &lt;of&gt; tests</h3>"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
}

// The report's values are not checked on reading as cxeval-plot's files are:
// a value no figure can place is left out, never drawn at a -nan coordinate.
TEST(Page, FiguresLeaveOutValuesTheyCannotPlace) {
  Series s;
  s.name = "huge";
  s.rows.push_back({{0.5, 1, 2, 1.0, 1.7e308, 1, 0.5, 0.5}});
  s.rows.push_back({{1.0, 2, 5, 2.5, 0.25, 4, 2.0, 0.5}});
  s.rows.push_back({{1.0, 2, 5, 2.5, -1e300, 4, 2.0, 0.5}});
  PlotOptions options;
  const std::string svg = RenderInlineSvg({s}, options, "curves") +
                          RenderDistributionSvg({1e300, 0.5, INFINITY, -1.7e308, 0.75},
                                                {1.7e308, 1e300, 1e300, {}}, "d", "x", 0);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  EXPECT_NE(svg.find("points=\""), std::string::npos);
}

// The random complexes' scores: an outline on a scale that holds them and
// the prediction's, so nothing is cut and no share is written over the plot.
TEST(Page, RandomComplexesOutlineOnThePredictionsScale) {
  SummaryMarks marks{0.55, 0.1, 0.01, std::vector<double>(100, 0)};
  marks.random_shares[0] = 0.9;
  marks.random_shares[99] = 0.1;
  const std::string svg = RenderDistributionSvg({0.5, 0.5, 0.6, 0.7}, marks, "d", "x", 0);
  const size_t group = svg.find("<g class=\"random-scores\"");
  ASSERT_NE(group, std::string::npos) << svg;
  EXPECT_EQ(svg.find("%<"), std::string::npos);
  const size_t yticks = svg.find("<g class=\"yticks\"");
  ASSERT_NE(yticks, std::string::npos);
  EXPECT_NE(svg.find(">1.00<", yticks), std::string::npos) << svg;  // the axis reaches 0.9
  EXPECT_NE(svg.find("<polyline", group), std::string::npos);
}

}  // namespace
}  // namespace cxeval::plot
