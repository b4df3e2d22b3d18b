/*
 * Checks how a location file is cut into a protein name and location fields, and how the locations
 * are numbered. The line tests write a small file, read it back line by line through callbacks,
 * and compare the collected names and fields with literals. The numbering test runs the scan over
 * a whole file and looks up the index each location received.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "loc/location_file.h"
#include "loc/location_lists.h"

namespace cxeval {
namespace {

// The defaulted comparison lets whole vectors of lines be compared in one expectation.
struct Line {
  std::string name;
  std::vector<std::string> fields;
  bool operator==(const Line&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. The brackets and braces make blanks at the edges of a name or field visible in a failure.
void PrintTo(const Line& l, std::ostream* os) {
  *os << "[" << l.name << "]";
  for (const auto& f : l.fields) *os << " {" << f << "}";
}

std::vector<Line> ReadAll(const std::string& content) {
  test::TempDir d;
  ByteReader in;
  EXPECT_TRUE(in.Open(d.Write("loc.txt", content).c_str()));
  std::vector<Line> lines;
  std::string name, field;
  Line cur;
  while (ReadLocationLine(
      in, &name, field,
      [&](const std::string& n) {
        // The name arrives before the fields of its line, so starting a fresh record here keeps
        // fields of the previous line out of this one.
        cur = Line{n, {}};
      },
      [&](const std::string& f) { cur.fields.push_back(f); })) {
    lines.push_back(cur);
  }
  return lines;
}

TEST(LocationLine, Grammar) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<Line> lines;
  };
  // Blanks are skipped only after a comma, not before one, so "Ambiguous " with its trailing blank
  // is an ordinary field while the bare word is dropped. A field of blanks alone becomes empty in
  // the same way and disappears.
  const Case cases[] = {
      {"fields folded, blanks after a comma skipped",
       "P1 Nucleus, CYTOPLASM\n",
       {{"P1", {"nucleus", "cytoplasm"}}}},
      {"protein name not folded, tab separates it", "p1\t\tA,B", {{"p1", {"a", "b"}}}},
      {"ambiguous in any case ignored, not with more characters",
       "P AMBIGUOUS,Ambiguous ,ambiguousX,ambiguous\n",
       {{"P", {"ambiguous ", "ambiguousx"}}}},
      {"blank before a comma kept, inner blanks kept",
       "P nuc leus ,nucleus\n",
       {{"P", {"nuc leus ", "nucleus"}}}},
      {"empty fields ignored", "P ,,a,, ,\n", {{"P", {"a"}}}},
      {"line starting with a blank has no protein name",
       " Nuc leus,x\n",
       {{"", {"nuc leus", "x"}}}},
      {"a comma does not end the protein name", "P1,nucleus\n", {{"P1,nucleus", {}}}},
      {"CR dropped from the name and from fields",
       "P1\r Nu\rcleus\r,cyto\r\nP2\r\n",
       {{"P1", {"nucleus", "cyto"}}, {"P2", {}}}},
      {"blanks at the end of the line belong to the field", "P a \t\n", {{"P", {"a \t"}}}},
      {"empty lines and a last line without LF", "\n\nP a", {{"", {}}, {"", {}}, {"P", {"a"}}}},
      {"empty file", "", {}},
      {"bytes above 0x7f stay", "P \xC3\x89T\xC3\xA9\n", {{"P", {"\xC3\x89t\xC3\xA9"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadAll(c.input), c.lines);
  }
}

TEST(LocationLine, LongFieldKeptWhole) {
  std::string longname(5000, 'x');
  std::vector<Line> lines = ReadAll("P " + longname + "," + longname + "Y\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].fields, (std::vector<std::string>{longname, longname + "y"}));
}

TEST(ScanLocationFile, NumbersByFirstAppearance) {
  test::TempDir d;
  NameIndex locations;
  testing::internal::CaptureStdout();
  // The first line gives b and c the numbers 0 and 1. The second starts with a blank and so has no
  // protein name, but its fields still count: c is known and d becomes 2.
  int32_t n = ScanLocationFile(d.Write("l.txt", "A b,c\n c,D\nX,y z\nQ b\n").c_str(), locations);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "#number of localizations: 4\n");
  EXPECT_EQ(n, 4);
  EXPECT_EQ(locations.Find("b"), 0);
  EXPECT_EQ(locations.Find("c"), 1);
  EXPECT_EQ(locations.Find("d"), 2);
  EXPECT_EQ(locations.Find("z"), 3);  // "X,y" is the protein name
}

}  // namespace
}  // namespace cxeval
