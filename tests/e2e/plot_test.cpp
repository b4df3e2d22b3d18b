// cxeval-plot end to end: a well-formed, self-contained SVG whose curves are
// the rows of the files, and one "Error: " line for a file it cannot use.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gzip.h"
#include "harness.h"

namespace cxeval::test {
namespace {

// Unlike the runs of cxeval in the other tests, standard output and standard error are kept apart,
// because a picture may go to the one and messages to the other. A status of -1 means that the
// program did not exit by itself.
struct PlotRun {
  int status = -1;
  std::string out, err;
};

PlotRun RunPlot(const TempDir& d, const std::vector<std::string>& args) {
  std::string cmd = CommandLine(d.path(), "exec", CXEVAL_PLOT_BINARY, args);
  // The redirections leave plot.stdout and plot.stderr in the working directory of the test.
  // Standard input is empty, so a program that tried to read it could not hang the test.
  cmd += " >plot.stdout 2>plot.stderr </dev/null";
  int st = std::system(cmd.c_str());
  PlotRun r;
  // std::system returns a wait status and not the exit code, so it has to be unpacked first.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = d.Read("plot.stdout");
  r.err = d.Read("plot.stderr");
  return r;
}

// A small XML reader: enough to prove an SVG well-formed (one root, balanced
// and properly nested tags, quoted attributes, known entities only, UTF-8)
// and to hand its elements to the checks below.
struct Element {
  std::string name;
  std::map<std::string, std::string> attrs;
  std::string text;               // character data directly inside, entities decoded
  std::vector<std::string> path;  // names of the enclosing elements
};

// Each lead byte gives the length of its sequence, and the bytes after it must have the form
// 10xxxxxx. For example, 0xC3 shifted right by 5 is 6, so one more byte must follow. A stray
// continuation byte such as 0x80 matches no lead pattern, gives length 0 and is refused.
bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The length is checked before the following bytes are read, so a sequence cut off at the end
    // of the text is refused and never read past.
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Turns raw character data or an attribute value into plain text, so "&lt;vs&gt;" gives "<vs>". It
// returns false for a bare "<", for an "&" without a semicolon and for any entity other than the
// five that XML predefines; numeric references are refused as well. After a false result, out
// holds only the part decoded so far.
bool Decode(const std::string& raw, std::string& out) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '<') return false;
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    size_t semi = raw.find(';', i);
    if (semi == std::string::npos) return false;
    std::string e = raw.substr(i + 1, semi - i - 1);
    static const std::map<std::string, char> known = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    auto it = known.find(e);
    if (it == known.end()) return false;
    out += it->second;
    // The loop's own increment then steps past the semicolon.
    i = semi;
  }
  return true;
}

// Returns the elements in document order, or an empty list with `why` set.
std::vector<Element> ParseXml(const std::string& doc, std::string& why) {
  std::vector<Element> all;
  // The stack of elements not yet closed, innermost last. It holds indices and not pointers
  // because the list of elements grows and may move while they are open.
  std::vector<size_t> open;
  size_t roots = 0;
  size_t i = 0;
  // The position is captured by reference, so a message gives the place reached when the fault was
  // found. An empty list means failure without ambiguity, since a document that passes has at
  // least its root element.
  auto fail = [&](const std::string& w) {
    why = w + " at byte " + std::to_string(i);
    return std::vector<Element>{};
  };
  if (!ValidUtf8(doc)) return fail("not UTF-8");
  // Skips the XML declaration, which is neither an element nor text.
  if (doc.rfind("<?xml", 0) == 0) i = doc.find("?>") + 2;
  while (i < doc.size()) {
    size_t lt = doc.find('<', i);
    // Each round handles the text up to the next "<" and then the one tag that starts there.
    std::string between = doc.substr(i, (lt == std::string::npos ? doc.size() : lt) - i);
    std::string text;
    if (!Decode(between, text)) return fail("bad character data");
    if (open.empty()) {
      // Before the root opens and after it closes, only white space may stand between tags.
      if (between.find_first_not_of(" \n\t\r") != std::string::npos)
        return fail("text outside the root");
    } else {
      // Text goes to the innermost open element alone and in pieces: in <g>a<title>b</title>c</g>
      // the group gets "ac" and the title "b".
      all[open.back()].text += text;
    }
    if (lt == std::string::npos) break;
    i = lt;
    // The tag ends at the first ">", so the reader expects this character to be escaped inside
    // attribute values.
    size_t gt = doc.find('>', i);
    if (gt == std::string::npos) return fail("unclosed tag");
    std::string tag = doc.substr(i + 1, gt - i - 1);
    if (tag.empty()) return fail("empty tag");
    if (tag[0] == '/') {
      // A closing tag has to name the innermost open element, which is what proves proper nesting
      // and not merely equal counts.
      if (open.empty() || all[open.back()].name != tag.substr(1))
        return fail("mismatched </" + tag);
      open.pop_back();
      i = gt + 1;
      continue;
    }
    bool self_closing = tag.back() == '/';
    // The slash is removed so that the attribute loop does not take it for the start of another
    // name.
    if (self_closing) tag.pop_back();
    Element e;
    size_t k = 0;
    while (k < tag.size() && tag[k] != ' ' && tag[k] != '\n') ++k;
    e.name = tag.substr(0, k);
    // A name must begin with a letter, so comments, doctypes and processing instructions are
    // refused here; the pictures are expected to have none.
    if (e.name.empty() || !std::isalpha(static_cast<unsigned char>(e.name[0])))
      return fail("bad element name");
    while (k < tag.size()) {
      while (k < tag.size() && (tag[k] == ' ' || tag[k] == '\n')) ++k;
      if (k == tag.size()) break;
      // Everything from the current position to the equals sign is the name, and a double quote
      // must follow immediately. The bounds check before it keeps the quote test inside the tag.
      size_t eq = tag.find('=', k);
      if (eq == std::string::npos || eq + 1 >= tag.size() || tag[eq + 1] != '"')
        return fail("unquoted attribute");
      size_t close = tag.find('"', eq + 2);
      if (close == std::string::npos) return fail("unterminated attribute");
      std::string value;
      if (!Decode(tag.substr(eq + 2, close - eq - 2), value)) return fail("bad attribute value");
      std::string name = tag.substr(k, eq - k);
      // emplace does not overwrite and reports a name that is already there, so a repeated
      // attribute, which XML forbids, is found without a separate search.
      if (!e.attrs.emplace(name, value).second) return fail("repeated attribute " + name);
      k = close + 1;
      if (k < tag.size() && tag[k] != ' ' && tag[k] != '\n')
        return fail("no space after attribute");
    }
    // The path is copied from the stack before the element itself is pushed, so it lists the
    // ancestors from the root inwards and is empty for the root.
    for (size_t o : open) e.path.push_back(all[o].name);
    if (open.empty() && ++roots > 1) return fail("second root");
    all.push_back(std::move(e));
    // A self-closing element is recorded but never opened, as no closing tag will follow for it.
    if (!self_closing) open.push_back(all.size() - 1);
    i = gt + 1;
  }
  if (!open.empty()) return fail("unclosed <" + all[open.back()].name + ">");
  // Reached without a root when the document is empty or holds white space only.
  if (roots != 1) return fail("no root");
  return all;
}

// Reads a points attribute, pairs separated by one blank: "10,20 30,40" gives (10, 20) and (30,
// 40). An empty attribute gives no points, which is how a series without any finite value appears.
std::vector<std::pair<double, double>> Points(const std::string& attr) {
  std::vector<std::pair<double, double>> pts;
  size_t i = 0;
  while (i < attr.size()) {
    size_t sp = attr.find(' ', i);
    if (sp == std::string::npos) sp = attr.size();
    std::string pt = attr.substr(i, sp - i);
    size_t comma = pt.find(',');
    pts.emplace_back(std::atof(pt.substr(0, comma).c_str()),
                     std::atof(pt.substr(comma + 1).c_str()));
    i = sp + 1;
  }
  return pts;
}

// GO rows have eight fields, and the ratios in fields 5 and 8 are quotients of the two fields
// before them: 3.6/5 = 0.720 and 2.7/4 = 0.675. The ratios differ in the later rows, so a test can
// tell which one was drawn. The last row repeats, as cxeval writes a closing row.
const char* kGoRows =
    "#Total complexes: 4\n"
    "0.250 1 3 1.8 0.600\t3 1.8 0.600\n"
    "0.500 2 5 3.6 0.720\t4 2.7 0.675\n"
    "0.500 2 5 3.6 0.720\t4 2.7 0.675\n";
// A second run with other fractions and four different rows, so that two curves in one picture
// cannot be confused.
const char* kGoRows2 =
    "#Total complexes: 10\n"
    "0.100 1 2 0.4 0.200\t1 0.2 0.200\n"
    "0.400 4 9 2.7 0.300\t10 3.1 0.310\n"
    "0.900 9 30 16.5 0.550\t60 27.0 0.450\n"
    "1.000 10 33 18.0 0.545\t63 28.0 0.444\n";
// Coherence rows have seven fields, one fewer than GO rows. The last two are the best count over
// the localized or annotated members and over all members: 5/7 = 0.714 and 5/9 = 0.556.
const char* kCoherenceRows =
    "#Total complexes: 3\n"
    "0.333 1 2 2 3\t1.000 0.667\n"
    "1.000 3 5 7 9\t0.714 0.556\n"
    "1.000 3 5 7 9\t0.714 0.556\n";

// The elements of one picture with the pixel frame needed to turn data values into positions. The
// frame belongs to 0 and 1 only if the axes end there; otherwise the values must be scaled first,
// as ExpectScaled does.
struct Checked {
  std::vector<Element> elements;
  // Pixel position of the data values 0 and 1 on each axis.
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// Parses the SVG and reads the axes: the first line of the "axes" group is the
// x axis, the second the y axis; for data within [0, 1] they run from 0 to 1.
Checked CheckSvg(const std::string& svg) {
  Checked c;
  std::string why;
  c.elements = ParseXml(svg, why);
  EXPECT_FALSE(c.elements.empty()) << why;
  // The checks below index the first element, so a picture that could not be read ends here. The
  // caller gets an empty list and should test for it before using the result further.
  if (c.elements.empty()) return c;
  EXPECT_EQ(c.elements[0].name, "svg");
  // Looking up a missing attribute this way yields an empty text, so the comparison fails instead
  // of the test crashing.
  EXPECT_EQ(c.elements[0].attrs["xmlns"], "http://www.w3.org/2000/svg");
  for (const Element& e : c.elements) {
    // Self-contained: nothing to fetch, nothing to run.
    EXPECT_NE(e.name, "script");
    EXPECT_NE(e.name, "image");
    EXPECT_NE(e.name, "use");
    EXPECT_NE(e.name, "style");
    EXPECT_EQ(e.attrs.count("href"), 0u);
    EXPECT_EQ(e.attrs.count("xlink:href"), 0u);
  }
  // Find the axes group and its first two lines.
  for (size_t k = 0; k < c.elements.size(); ++k) {
    // Elements are in document order, so the two axis lines are the ones directly after their
    // group.
    if (c.elements[k].name == "g" && c.elements[k].attrs["class"] == "axes") {
      c.x0 = std::atof(c.elements[k + 1].attrs["x1"].c_str());
      c.x1 = std::atof(c.elements[k + 1].attrs["x2"].c_str());
      // The y axis is drawn from its top end to its bottom end, so its first y belongs to the
      // value 1 and its second to 0.
      c.y1 = std::atof(c.elements[k + 2].attrs["y1"].c_str());
      c.y0 = std::atof(c.elements[k + 2].attrs["y2"].c_str());
    }
  }
  // If no axes group was found, all four positions are still 0 and this check fails too.
  EXPECT_LT(c.x0, c.x1);
  EXPECT_LT(c.y1, c.y0);  // larger values higher up
  return c;
}

// Returns the first match in document order, or null if there is none. The whole class attribute
// must be equal. The pointer leads into the given list and is valid only as long as that list is.
const Element* Find(const std::vector<Element>& all, const std::string& name,
                    const std::string& cls) {
  for (const Element& e : all) {
    auto it = e.attrs.find("class");
    if (e.name == name && it != e.attrs.end() && it->second == cls) return &e;
  }
  return nullptr;
}

// The texts of the elements inside the group of class `cls`.
std::vector<std::string> GroupTexts(const std::vector<Element>& all, const std::string& cls) {
  std::vector<std::string> texts;
  bool in = false;
  size_t depth = 0;
  for (const Element& e : all) {
    if (!in && e.name == "g" && e.attrs.count("class") && e.attrs.at("class") == cls) {
      in = true;
      depth = e.path.size();
      continue;
    }
    if (in && e.path.size() <= depth) in = false;
    if (in && e.name == "text") texts.push_back(e.text);
  }
  return texts;
}

// Every series: its polyline's points and its <title> (the legend name).
std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>> Series(
    const std::vector<Element>& all) {
  // Relies on the order inside a series group, first the title and then the polyline, and checks
  // it by element name. The points attribute must be present even when it is empty, as at() throws
  // for a missing one.
  std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>> out;
  for (size_t k = 0; k < all.size(); ++k) {
    if (all[k].name != "g" || !all[k].attrs.count("class") || all[k].attrs.at("class") != "series")
      continue;
    EXPECT_EQ(all[k + 1].name, "title");
    EXPECT_EQ(all[k + 2].name, "polyline");
    out.emplace_back(all[k + 1].text, Points(all[k + 2].attrs.at("points")));
  }
  return out;
}

void ExpectMapped(const Checked& c, const std::vector<std::pair<double, double>>& got,
                  const std::vector<std::pair<double, double>>& rows) {
  // Stops at unequal lengths so that the loop cannot read past the shorter list.
  ASSERT_EQ(got.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(got[i].first, c.x0 + rows[i].first * (c.x1 - c.x0), 0.006) << i;
    EXPECT_NEAR(got[i].second, c.y0 - rows[i].second * (c.y0 - c.y1), 0.006) << i;
  }
}

TEST(Plot, CurvesMapTheRowsOfEachFile) {
  TempDir d;
  // The blank in the name must survive the command line and turn up in the label.
  d.Write("mcl go.txt", kGoRows);
  d.Write("noisy.txt", Gzip(kGoRows2));  // compressed input reads the same
  // The title holds characters that XML reserves. They must be escaped in the file and come back
  // unchanged from the reader, which the title check below confirms.
  PlotRun r = RunPlot(d, {"-o", "cmp.svg", "-t", "MCL <vs> noisy & co", "mcl go.txt", "noisy.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  Checked c = CheckSvg(d.Read("cmp.svg"));
  ASSERT_FALSE(c.elements.empty());

  auto series = Series(c.elements);
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series[0].first, "mcl go");  // file names without their extensions
  EXPECT_EQ(series[1].first, "noisy");
  // The points are fields 1 and 5 of each row; the repeated closing row is drawn as a point of its
  // own.
  ExpectMapped(c, series[0].second, {{0.25, 0.6}, {0.5, 0.72}, {0.5, 0.72}});
  ExpectMapped(c, series[1].second, {{0.1, 0.2}, {0.4, 0.3}, {0.9, 0.55}, {1.0, 0.545}});

  EXPECT_EQ(GroupTexts(c.elements, "legend"), (std::vector<std::string>{"mcl go", "noisy"}));
  const Element* title = Find(c.elements, "text", "title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text, "MCL <vs> noisy & co");
  EXPECT_EQ(GroupTexts(c.elements, "xticks").front(), "0.0");
  EXPECT_EQ(GroupTexts(c.elements, "xticks").back(), "1.0");
  EXPECT_EQ(GroupTexts(c.elements, "yticks").front(), "0.0");
  EXPECT_EQ(GroupTexts(c.elements, "yticks").back(), "1.0");
  EXPECT_EQ(Find(c.elements, "text", "xlabel")->text, "Fraction of complexes scored");
  EXPECT_EQ(Find(c.elements, "text", "ylabel")->text, "Members-weighted mean similarity");
}

// --other plots GO field 8 and coherence field 7; labels replace file names in
// order; the SVG goes to standard output without -o.
TEST(Plot, OtherRatioLabelsAndStandardOutput) {
  TempDir d;
  d.Write("go.txt", kGoRows);
  d.Write("a.txt", kCoherenceRows);
  d.Write("b.txt", kCoherenceRows);
  PlotRun go = RunPlot(d, {"--other", "go.txt"});
  ASSERT_EQ(go.status, 0) << go.err;
  Checked c = CheckSvg(go.out);
  // Field 8 of the same file: 0.675 stands here where the default ratio has 0.720.
  ExpectMapped(c, Series(c.elements)[0].second, {{0.25, 0.6}, {0.5, 0.675}, {0.5, 0.675}});
  EXPECT_EQ(Find(c.elements, "text", "ylabel")->text, "Mean pair similarity");

  for (bool other : {false, true}) {
    // The names a.txt and b.txt do not tell the method, so -m gives it. There is one label for two
    // files, so the second series keeps its file name. The label holds a byte that is not UTF-8
    // and a character that XML reserves.
    std::vector<std::string> args = {"-m", "iGO",   "-l",    "first \xff<",
                                     "-o", "c.svg", "a.txt", "b.txt"};
    if (other) args.insert(args.begin(), "--other");
    PlotRun r = RunPlot(d, args);
    ASSERT_EQ(r.status, 0) << r.err;
    Checked k = CheckSvg(d.Read("c.svg"));
    auto series = Series(k.elements);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].first, "first \xEF\xBF\xBD<");  // a stray byte becomes U+FFFD
    EXPECT_EQ(series[1].first, "b");
    EXPECT_EQ(Find(k.elements, "text", "ylabel")->text,
              other ? "Members covered by the best term / all members"
                    : "Members covered by the best term / annotated members");
    if (other) {
      ExpectMapped(k, series[0].second, {{0.333, 0.667}, {1.0, 0.556}, {1.0, 0.556}});
    } else {
      // By default the ratio in field 6 is drawn, over annotated members only, so the first point
      // lies at 1.0 and not at 0.667.
      ExpectMapped(k, series[0].second, {{0.333, 1.0}, {1.0, 0.714}, {1.0, 0.714}});
    }
  }
}

// A run that scored nothing has "-nan" ratios: no point, but a legend entry.
// Ratios above 1 widen the axis instead of leaving the picture.
TEST(Plot, NotANumberAndValuesBeyondOne) {
  TempDir d;
  // With no complex scored the ratio is 0/0, which is allowed in such a row and merely leaves out
  // the point.
  d.Write("none.txt", "#Total complexes: 2\n0.000 0 0 0.0 -nan\t0 0.0 -nan\n");
  d.Write("big.txt", "#Total complexes: 1\n1.000 1 2 5.0 2.500\t1 2.5 2.500\n");
  PlotRun r = RunPlot(d, {"-o", "p.svg", "none.txt", "big.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string why;
  std::vector<Element> all = ParseXml(d.Read("p.svg"), why);
  ASSERT_FALSE(all.empty()) << why;
  auto series = Series(all);
  ASSERT_EQ(series.size(), 2u);
  EXPECT_TRUE(series[0].second.empty());
  ASSERT_EQ(series[1].second.size(), 1u);
  // The axis grows to the largest value, 5.0/2 = 2.500, instead of ending at 1.0.
  EXPECT_EQ(GroupTexts(all, "yticks").back(), "2.50");
  EXPECT_EQ(GroupTexts(all, "legend"), (std::vector<std::string>{"none", "big"}));
}

TEST(Plot, UnusableFilesAreNamedInOneErrorLine) {
  struct Case {
    std::string content;  // of bad.txt; "-" for no file, "/" for a directory
    std::string error;
    bool after_go = false;  // given after a good GO file
  };
  const std::vector<Case> cases = {
      {"-", "Error: cannot open file bad.txt for read\n"},
      {"/", "Error: cannot open file bad.txt for read\n"},
      {"", "Error: empty file bad.txt\n"},
      {"0.250 1 3 1.8 0.600\t3 1.8 0.600\n",
       "Error: no \"#Total complexes\" line at the start of file bad.txt\n"},
      {"#Total complexes: 4\n", "Error: no rows in file bad.txt\n"},
      {"#Total complexes: 4\n0.250 1 3 1.8\n", "Error: malformed line 2 in file bad.txt\n"},
      {"#Total complexes: 4\n0.250 1 3 1.8 0.600\t3 1.8 x\n",
       "Error: malformed line 2 in file bad.txt\n"},
      {"#Total complexes: 4\n0.250 1.5 3 1.8 0.600\t3 1.8 0.6\n",
       "Error: malformed line 2 in file bad.txt\n"},
      {std::string("#Total complexes: 4\n0.250 1 3 1.8 0.600\t3 1.8 0.6\n") +
           "0.333 1 2 2 3\t1.000 0.667\n",
       "Error: malformed line 3 in file bad.txt\n"},
      {"#Total complexes: 4\n0.250 1 3 1.8 0.600\t3 1.8 0.6\n\n0.5 2 5 3.6 0.7\t4 2.7 0.6\n",
       "Error: malformed line 3 in file bad.txt\n"},
      {kCoherenceRows, "Error: rows of another method than in go.txt in file bad.txt\n", true},
      {Gzip(kGoRows).substr(0, 20), "Error: truncated gzip data in file bad.txt\n"},
      {"#Total complexes: 4\n0.250 1 3 1.8 0.600\t3 1.8 0.600",
       "Error: incomplete last line in file bad.txt\n"},
      {"#Total complexes: 4\n0.250 1 3 1.8 0.600\t3 1.8 0.600\n0.500 2 5 3.6 0.72",
       "Error: incomplete last line in file bad.txt\n"},
      {"#Total complexes: 4\n0.250 1 3 1.8 0.600\t3 1.8 0.600\n0.500 2 5 inf inf\t4 2.7 0.6\n",
       "Error: non-finite value in line 3 in file bad.txt\n"},
      {"#Total complexes: 4\n0.250 1 2 nan nan\t1 nan nan\n",
       "Error: non-finite value in line 2 in file bad.txt\n"},
      // Finite, but beyond what any run computes and what a picture can place.
      {"#Total complexes: 4\n0.250 1 2 1.7e308 1.7e308\t1 1.7e308 1.7e308\n",
       "Error: value out of range in line 2 in file bad.txt\n"},
      {"#Total complexes: 4\n0.250 1 2 1.0 -2e15\t1 0.5 0.5\n",
       "Error: value out of range in line 2 in file bad.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TempDir d;
    d.Write("go.txt", kGoRows);
    if (c.content == "/") {
      std::filesystem::create_directory(d / "bad.txt");
    } else if (c.content != "-") {
      d.Write("bad.txt", c.content);
    }
    // An earlier picture stands at the output path, so the test can show that a failed run does
    // not replace it.
    d.Write("p.svg", "previous picture\n");
    std::vector<std::string> args = {"-o", "p.svg"};
    if (c.after_go) args.push_back("go.txt");
    args.push_back("bad.txt");
    PlotRun r = RunPlot(d, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(d.Read("p.svg"), "previous picture\n");
    // A temporary picture would be named after the output with a leading dot; none may remain
    // after a failure.
    for (const auto& e : std::filesystem::directory_iterator(d.path()))
      EXPECT_NE(e.path().filename().string().rfind(".p.svg.", 0), 0u) << "temporary left";
  }
}

// The picture is never written over one of the files it is drawn from.
// --sweep: columns of cxeval-match -r tables and summary.tsv files against
// the parameter in the prediction names (or given per table), a line per
// column, points in the order of the parameter, NA left out.
// ExpectMapped on axes from 0 to their last ticks.
void ExpectScaled(const Checked& c, const std::vector<std::pair<double, double>>& got,
                  std::vector<std::pair<double, double>> rows) {
  // The last tick labels give the values at the ends of the axes, so dividing by them brings the
  // rows into the range that ExpectMapped takes. With a last tick of 4, the parameter 2 becomes
  // 0.5.
  const double xhi = std::stod(GroupTexts(c.elements, "xticks").back());
  const double yhi = std::stod(GroupTexts(c.elements, "yticks").back());
  EXPECT_EQ(std::stod(GroupTexts(c.elements, "xticks").front()), 0);
  // The rows were passed by value, so scaling them does not touch the caller's list.
  for (auto& [x, y] : rows) x /= xhi, y /= yhi;
  ExpectMapped(c, got, rows);
}

TEST(Plot, SweepDrawsColumnsAgainstTheParameter) {
  TempDir d;
  // The rows are deliberately out of order, 4, 1.5 and 2, and mmr is NA at 1.5. A correct curve is
  // sorted by parameter and has one point fewer for mmr than for sn.
  d.Write("match.tsv",
          "prediction\tsn\tmmr\n"
          "out/mcl_I4.txt\t0.5\t0.25\n"
          "out/mcl_I1.5.txt\t0.75\tNA\n"
          "out/mcl_I2.txt\t1\t0.5\n");
  // Labels apply to the columns in the order given after --sweep, not in the order of the table,
  // so MMR names the first and sn keeps its own name.
  PlotRun r = RunPlot(d, {"-o", "s.svg", "--sweep", "mmr,sn", "-l", "MMR", "match.tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  Checked c = CheckSvg(d.Read("s.svg"));
  auto series = Series(c.elements);
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series[0].first, "MMR");
  EXPECT_EQ(series[1].first, "sn");
  ExpectScaled(c, series[0].second, {{2, 0.5}, {4, 0.25}});
  ExpectScaled(c, series[1].second, {{1.5, 0.75}, {2, 1}, {4, 0.5}});
  EXPECT_EQ(Find(c.elements, "text", "xlabel")->text, "Parameter");
  EXPECT_EQ(Find(c.elements, "text", "ylabel")->text, "Value");

  // One summary.tsv per setting, the parameter given per file; a pattern.
  d.Write("a.tsv", "prediction\tcomplexes\tnet_modularity\nx\t3\t0.4\n");
  d.Write("b.tsv", "prediction\tcomplexes\tnet_modularity\nx\t5\t0.6\n");
  // Parameters pair with the files by position: a.tsv gets 3 and b.tsv gets 1, so the point from
  // b.tsv comes first. With a single column the y axis carries its name instead of the general
  // word.
  r = RunPlot(d, {"-o", "m.svg", "--sweep", "net_modularity", "--parameter", "3", "--parameter",
                  "1", "--x-title", "Inflation", "a.tsv", "b.tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  c = CheckSvg(d.Read("m.svg"));
  ExpectScaled(c, Series(c.elements)[0].second, {{1, 0.6}, {3, 0.4}});
  EXPECT_EQ(Find(c.elements, "text", "xlabel")->text, "Inflation");
  EXPECT_EQ(Find(c.elements, "text", "ylabel")->text, "net_modularity");
  d.Write("p.tsv", "prediction\tf1\nrun-k7-I2\t0.5\nrun-k9-I3\t0.7\n");
  // By default the last number in a name is the parameter, which would be 2 and 3 here. The
  // pattern's capture group picks the number after k instead, 7 and 9.
  r = RunPlot(d, {"-o", "p.svg", "--sweep", "f1", "--pattern", "k(\\d+)", "p.tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  c = CheckSvg(d.Read("p.svg"));
  ExpectScaled(c, Series(c.elements)[0].second, {{7, 0.5}, {9, 0.7}});

  struct Bad {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  d.Write("bad.tsv", "prediction\tmmr\nI2\tx\n");
  d.Write("short.tsv", "prediction\tmmr\nI2\n");
  d.Write("noname.tsv", "prediction\tmmr\nmcl\t0.5\n");
  // Faults in a table give status 1, faults in the options 2. The case with one --parameter for
  // two tables names a column that a.tsv and b.tsv lack, so it also shows that the options are
  // judged before the columns.
  const Bad bad[] = {
      {{"--sweep", "acc", "match.tsv"}, 1, "Error: no column acc in file match.tsv\n"},
      {{"--sweep", "mmr", "bad.tsv"}, 1, "Error: mmr x is not a number in file bad.tsv line 2\n"},
      {{"--sweep", "mmr", "short.tsv"},
       1,
       "Error: 1 fields where the header has 2 in file short.tsv line 2\n"},
      {{"--sweep", "mmr", "noname.tsv"},
       1,
       "Error: no parameter in mcl (--pattern [0-9]+(?:\\.[0-9]+)?(?=[^0-9]*$)) in file "
       "noname.tsv line 2; give --parameter V per file\n"},
      {{"--sweep", "mmr", "--parameter", "1", "a.tsv", "b.tsv"},
       2,
       "Error: give one --parameter per table, or none\n"},
      {{"--sweep", "mmr", "--pattern", "(", "match.tsv"},
       2,
       "Error: --pattern ( is not a regular expression\n"},
      {{"--pattern", "x", "match.tsv"},
       2,
       "Error: --pattern, --parameter and --x-title go with --sweep\n"},
  };
  for (const Bad& b : bad) {
    std::vector<std::string> args{"-o", "bad.svg"};
    args.insert(args.end(), b.args.begin(), b.args.end());
    r = RunPlot(d, args);
    EXPECT_EQ(r.status, b.status) << b.err;
    EXPECT_EQ(r.err, b.err);
    // All bad cases share one directory, so a picture left by any of them would also fail those
    // after it.
    EXPECT_FALSE(d.Exists("bad.svg"));
  }
}

TEST(Plot, OutputThatIsAnInputIsRefused) {
  TempDir d;
  d.Write("go.txt", kGoRows);
  d.Write("b.txt", kGoRows2);
  ASSERT_EQ(link((d / "go.txt").c_str(), (d / "same.txt").c_str()), 0);
  // The same file is reached in three ways: by its plain name, by an absolute path and by a hard
  // link.
  for (const std::string& out : {std::string("go.txt"), d / "b.txt", std::string("same.txt")}) {
    SCOPED_TRACE(out);
    PlotRun r = RunPlot(d, {"-o", out, "go.txt", "b.txt"});
    EXPECT_EQ(r.status, 1);
    // The message names the input as it was given on the command line, so a clash through same.txt
    // is reported with go.txt.
    std::string input = out == "go.txt" || out == "same.txt" ? "go.txt" : "b.txt";
    EXPECT_EQ(r.err,
              "Error: output file " + out + " and input file " + input + " are the same file\n");
    EXPECT_EQ(d.Read("go.txt"), kGoRows);
    EXPECT_EQ(d.Read("b.txt"), kGoRows2);
  }
}

// Labels, file names and the title may hold any bytes; the SVG holds only
// UTF-8 that XML allows, every invalid sequence replaced by U+FFFD.
TEST(Plot, AnyBytesBecomeValidText) {
  TempDir d;
  // The literal is split because b is a hexadecimal digit: written together, \x80b would be read
  // as one longer escape.
  const std::string name =
      "a\xF8\x80\x80"
      "b.txt";  // a lead byte beyond UTF-8, two strays
  d.Write(name, kGoRows);
  d.Write("b.txt", kGoRows);
  const std::string fffd = "\xEF\xBF\xBD";
  // The title holds U+FFFF, which XML does not allow, and an encoded surrogate. The label holds an
  // overlong form and a sequence cut off after two of its three bytes.
  PlotRun r = RunPlot(d, {"-o", "p.svg", "-t", "t\xEF\xBF\xBF\xED\xA0\x80", "-l",
                          "\xC0\xAFok\xE2\x82", "b.txt", name});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string why;
  std::vector<Element> all = ParseXml(d.Read("p.svg"), why);
  ASSERT_FALSE(all.empty()) << why;
  // Each refused byte is replaced separately: two sequences of three bytes in the title give six
  // replacement characters, and the three bad bytes in the file name give three.
  EXPECT_EQ(Find(all, "text", "title")->text, "t" + fffd + fffd + fffd + fffd + fffd + fffd);
  EXPECT_EQ(GroupTexts(all, "legend"), (std::vector<std::string>{fffd + fffd + "ok" + fffd + fffd,
                                                                 "a" + fffd + fffd + fffd + "b"}));
}

// "iGO" and "Huh-loc" rows look alike: the method comes from -m or from the
// file names, a plot of both is refused like one of "GO" and "iGO", and a
// plot that cannot name its method is drawn in neutral words with a warning.
TEST(Plot, MethodsAreNamedAndNeverMixed) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;  // or, on success, the title the figure shows
    bool warns = false;
  };
  // File names are matched in any case, so noisy_iGO.txt.gz and mcl-igo.txt agree, whereas -m
  // takes the exact spelling only. A name without a hint, such as a.txt, follows the other file.
  // An explicit -m overrides the names, but not the number of fields. The name igo-loc.txt points
  // to both methods and so decides nothing.
  const std::vector<Case> cases = {
      {{"mcl-igo.txt", "noisy_iGO.txt.gz"}, 0, "iGO: members covered by one GO term"},
      {{"a.txt", "mcl-igo.txt"}, 0, "iGO: members covered by one GO term"},
      {{"loc.txt", "huh-loc.txt"}, 0, "Huh-loc: members sharing one location"},
      {{"-m", "Huh-loc", "mcl-igo.txt", "a.txt"}, 0, "Huh-loc: members sharing one location"},
      {{"--other", "go.txt"}, 0, "GO: mean semantic similarity of member pairs"},
      {{"mcl-igo.txt", "loc.txt"},
       1,
       "Error: rows of another method than in mcl-igo.txt in file loc.txt\n"},
      {{"-m", "GO", "a.txt"}, 1, "Error: rows of another method than -m GO in file a.txt\n"},
      {{"-m", "iGO", "go.txt"}, 1, "Error: rows of another method than -m iGO in file go.txt\n"},
      {{"a.txt", "igo-loc.txt"}, 0, "Coherence of predicted complexes", true},
      {{"-m", "igo", "a.txt"}, 2, "Error: unknown method igo (GO, iGO or Huh-loc)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir d;
    // All files exist in every case, so only the arguments decide the outcome.
    for (const char* name : {"mcl-igo.txt", "a.txt", "loc.txt", "huh-loc.txt", "igo-loc.txt"})
      d.Write(name, kCoherenceRows);
    d.Write("noisy_iGO.txt.gz", Gzip(kCoherenceRows));
    d.Write("go.txt", kGoRows);
    std::vector<std::string> args = {"-o", "p.svg"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    PlotRun r = RunPlot(d, args);
    EXPECT_EQ(r.status, c.status);
    if (c.status != 0) {
      EXPECT_EQ(r.err, c.error);
      EXPECT_FALSE(d.Exists("p.svg"));
      continue;
    }
    // Standard error must be empty unless a warning is expected, so an unwanted warning fails the
    // case too.
    EXPECT_EQ(r.err, c.warns ? "Warning: iGO and Huh-loc rows look alike and no file name tells "
                               "which a.txt holds: give -m iGO or -m Huh-loc to name the method\n"
                             : "");
    std::string why;
    std::vector<Element> all = ParseXml(d.Read("p.svg"), why);
    ASSERT_FALSE(all.empty()) << why;
    // For a successful run the error field holds the expected title instead.
    EXPECT_EQ(Find(all, "text", "title")->text, c.error);
  }
}

// Legend labels are file names without directories and extensions; where two
// are equal, the directories that tell them apart stand for them. Each series
// differs from the others in colour, dash pattern and marker.
TEST(Plot, LabelsAndSeriesStyles) {
  TempDir d;
  std::filesystem::create_directories(d / "out/mcl");
  std::filesystem::create_directories(d / "out/noisy");
  d.Write("out/mcl/go.txt", kGoRows);
  d.Write("out/noisy/go.txt", kGoRows2);
  d.Write("other.tsv", kGoRows);
  // Two files share the name go.txt, so their directories mcl and noisy become the labels. The
  // leading ./ must not count as a difference, and other.tsv, whose name is unique, keeps it.
  PlotRun r = RunPlot(d, {"-o", "p.svg", "out/mcl/go.txt", "./out/noisy/go.txt", "other.tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string why;
  std::vector<Element> all = ParseXml(d.Read("p.svg"), why);
  ASSERT_FALSE(all.empty()) << why;
  EXPECT_EQ(GroupTexts(all, "legend"), (std::vector<std::string>{"mcl", "noisy", "other"}));
  std::vector<std::string> styles, markers;
  for (size_t k = 0; k < all.size(); ++k) {
    if (all[k].name != "g" || all[k].attrs["class"] != "series") continue;
    styles.push_back(all[k + 2].attrs["stroke"] + "|" + all[k + 2].attrs["stroke-dasharray"]);
    // A marker is identified by its element name and number of corners, so two polygons of
    // different shape count as different. The first marker follows the polyline, three places
    // after the group, so each file needs at least one drawable row.
    markers.push_back(all[k + 3].name + std::to_string(Points(all[k + 3].attrs["points"]).size()));
  }
  ASSERT_EQ(styles.size(), 3u);
  EXPECT_NE(styles[0], styles[1]);
  EXPECT_NE(styles[1], styles[2]);
  // Seven characters are the length of a colour written as #rrggbb. Without this check, a
  // different dash pattern alone would satisfy the comparisons above.
  EXPECT_NE(styles[0].substr(0, 7), styles[1].substr(0, 7));  // the colours differ too
  EXPECT_NE(markers[0], markers[1]);
  EXPECT_NE(markers[1], markers[2]);
}

// --random DIR: the bands of cxeval-report's random_curves.tsv under the
// curves, the k-th prediction's under the k-th file, of the plotted method
// only; a directory with other predictions is refused.
TEST(Plot, RandomBandsFromAReport) {
  TempDir d;
  std::filesystem::create_directories(d / "rep");
  d.Write("a.txt", kGoRows);
  d.Write("b.txt", kGoRows2);
  // The loops below write two predictions with two methods and two checkpoints each, eight rows in
  // all, four of them for GO.
  std::string tsv = "prediction\tmethod\tcheckpoint\trandom\tmean\tsd\tp5\tp95\n";
  for (const char* p : {"pa.txt", "pb.txt"})
    for (const char* m : {"GO", "iGO"})
      for (const char* x : {"0.50", "1.00"})
        tsv += std::string(p) + "\t" + m + "\t" + x + "\t20\t0.2\t0.05\t0.1\t0.3\n";
  d.Write("rep/random_curves.tsv", tsv);
  PlotRun r = RunPlot(d, {"--random", "rep", "-o", "p.svg", "a.txt", "b.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = d.Read("p.svg");
  size_t bands = 0;
  // Counts the groups by searching the text, each time starting one character after the last hit.
  for (size_t at = svg.find("<g class=\"random-band\""); at != std::string::npos;
       at = svg.find("<g class=\"random-band\"", at + 1))
    ++bands;
  // One band for each of the two files; if the iGO rows were used as well, there would be more.
  EXPECT_EQ(bands, 2u);
  EXPECT_NE(svg.find("5th to 95th percentile"), std::string::npos);
  // Bands and files are paired by position, so one file against two predictions has no clear
  // pairing and is refused.
  r = RunPlot(d, {"--random", "rep", "-o", "q.svg", "a.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: rep/random_curves.tsv has random curves of GO for 2 predictions, and 1 files "
            "are plotted\n");
  r = RunPlot(d, {"--random", "nowhere", "-o", "q.svg", "a.txt"});
  EXPECT_EQ(r.status, 1);
  // Combining --random with --other is refused as a usage error, status 2, and not as a failed
  // run.
  EXPECT_EQ(RunPlot(d, {"--random", "rep", "--other", "-o", "q.svg", "a.txt"}).status, 2);
}

// PNG and PDF come from cairo, chosen by the extension of -o or by -f, and
// are written whole or not at all like the SVG.
TEST(Plot, PngAndPdf) {
  TempDir d;
  d.Write("go.txt", kGoRows);
  d.Write("b.txt", kGoRows2);
  // The upper-case extension must select PNG as well.
  PlotRun png = RunPlot(d, {"-o", "p.PNG", "-l", "<script>", "go.txt", "b.txt"});
  // A build without cairo cannot draw PNG or PDF and says so; the test is then skipped and not
  // failed.
  if (png.status == 1 && png.err.find("without cairo") != std::string::npos)
    GTEST_SKIP() << png.err;
  ASSERT_EQ(png.status, 0) << png.err;
  std::string bytes = d.Read("p.PNG");
  // The fields read below end at byte 24, so a shorter file stops the test here.
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // PNG stores numbers with the most significant byte first. After the 8-byte signature and the
  // length and type of the first chunk, the width stands at byte 16 and the height at byte 20. The
  // casts keep bytes above 127 from turning negative.
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) |
           (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) |
           static_cast<unsigned char>(bytes[at + 3]);
  };
  // The SVG's size in user units at 300 dots per 96 units.
  PlotRun svg = RunPlot(d, {"-l", "<script>", "go.txt", "b.txt"});
  std::string why;
  std::vector<Element> all = ParseXml(svg.out, why);
  ASSERT_FALSE(all.empty()) << why;
  // For example, a width of 960 units becomes 960 * 300 / 96 = 3000 pixels.
  EXPECT_EQ(be32(16), std::lround(std::atof(all[0].attrs["width"].c_str()) * 300 / 96));
  EXPECT_EQ(be32(20), std::lround(std::atof(all[0].attrs["height"].c_str()) * 300 / 96));

  PlotRun pdf = RunPlot(d, {"-f", "pdf", "go.txt"});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  EXPECT_EQ(pdf.out.substr(0, 5), "%PDF-");
  EXPECT_NE(pdf.out.find("%%EOF"), std::string::npos);

  d.Write("keep.pdf", "previous\n");
  // The first file is good and the second is missing, so the run fails after part of its input was
  // accepted, and the earlier PDF must stay.
  PlotRun bad = RunPlot(d, {"-o", "keep.pdf", "go.txt", "missing.txt"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(d.Read("keep.pdf"), "previous\n");
  EXPECT_EQ(RunPlot(d, {"-f", "jpeg", "go.txt"}).err,
            "Error: unknown format jpeg (svg, png or pdf)\n");
}

TEST(Plot, UsageErrorsExitWithTwo) {
  TempDir d;
  d.Write("go.txt", kGoRows);
  // Without arguments the usage text goes to standard error with status 2; when asked for with
  // --help, it goes to standard output with status 0.
  PlotRun none = RunPlot(d, {});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("Usage:"), std::string::npos);
  EXPECT_EQ(RunPlot(d, {"--bogus", "go.txt"}).status, 2);
  PlotRun labels = RunPlot(d, {"-o", "p.svg", "-l", "a", "-l", "b", "go.txt"});
  EXPECT_EQ(labels.status, 2);
  EXPECT_EQ(labels.err, "Error: more -l labels than files\n");
  EXPECT_FALSE(d.Exists("p.svg"));
  PlotRun help = RunPlot(d, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--other"), std::string::npos);
}

}  // namespace
}  // namespace cxeval::test
