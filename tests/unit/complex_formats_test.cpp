// The shared reader of the simple complex layouts.
#include "common/complex_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gzip.h"
#include "harness.h"

namespace cxeval {
namespace {

// "label:M1,M2|label:..." of a whole file, or the error.
std::string Read(const std::string& text, ComplexFormat format, bool fold = true,
                 bool gzip = false) {
  test::TempDir d;
  std::string path = d.Write("c.txt", gzip ? test::Gzip(text) : text);
  std::string out;
  for (size_t block : {size_t{2}, size_t{3}, size_t{1} << 16}) {
    size_t saved = ByteReader::DefaultBlock();
    ByteReader::SetDefaultBlock(block);
    ComplexList list;
    std::string error;
    bool ok = ReadComplexes(path.c_str(), format, list, error, fold);
    ByteReader::SetDefaultBlock(saved);
    std::string got;
    for (size_t k = 0; k < list.size(); ++k) {
      got += list.labels[k] + ":";
      for (size_t m = 0; m < list.members[k].size(); ++m)
        got += (m ? "," : "") + list.members[k][m];
      got += "|";
    }
    if (!ok) got += error.substr(0, error.find(" in file ")) + error.substr(error.rfind(" line "));
    if (list.blank_lines) got += "blank " + std::to_string(list.blank_lines);
    if (block == 2) {
      out = got;
    } else {
      EXPECT_EQ(got, out) << "block " << block;
    }
  }
  return out;
}

TEST(ComplexFormats, NamesParse) {
  ComplexFormat f;
  EXPECT_TRUE(ParseComplexFormat("counted", f));
  EXPECT_EQ(f, ComplexFormat::kCounted);
  EXPECT_STREQ(ComplexFormatName(f), "counted");
  EXPECT_TRUE(ParseComplexFormat("members", f));
  EXPECT_EQ(f, ComplexFormat::kMembers);
  EXPECT_TRUE(ParseComplexFormat("cxeval", f));
  EXPECT_EQ(f, ComplexFormat::kCxeval);
  EXPECT_FALSE(ParseComplexFormat("Cxeval", f));
  EXPECT_FALSE(ParseComplexFormat("", f));
}

TEST(ComplexFormats, CxevalLinesAsTheScoringPassesCutThem) {
  // A CR anywhere goes, an empty line is an empty complex, labels keep their case.
  EXPECT_EQ(Read("c1 a\tb  c\r\n\nC\r2\t\tx\n  y z", ComplexFormat::kCxeval),
            "c1:A,B,C|:|C2:X|:Y,Z|");
  EXPECT_EQ(Read("c1 a b\n", ComplexFormat::kCxeval, false), "c1:a,b|");
  // A last line of CR bytes alone is a line, as cxeval counts it.
  EXPECT_EQ(Read("c1 a\n\r\r", ComplexFormat::kCxeval), "c1:A|:|");
  EXPECT_EQ(Read("\xEF\xBB\xBF"
                 "c1 a b\n",
                 ComplexFormat::kCxeval, true, true),
            "c1:A,B|");
}

TEST(ComplexFormats, MembersLabelledByLine) {
  // The first token is a member too; blank lines keep the numbering.
  EXPECT_EQ(Read("a\tb\tc\n\n \t\nd e\r\n", ComplexFormat::kMembers), "C1:A,B,C|C4:D,E|blank 2");
}

TEST(ComplexFormats, CountedChecksTheCount) {
  EXPECT_EQ(Read("x1 3 a b c\nx2\t0\n\nx3 1 d", ComplexFormat::kCounted),
            "x1:A,B,C|x2:|x3:D|blank 1");
  EXPECT_EQ(Read("x1 2 a b\nx2 3 a b\nx3 1 c\n", ComplexFormat::kCounted),
            "x1:A,B|Error: a count of 3 members but 2 after it line 2");
  EXPECT_EQ(Read("x1 two a b\n", ComplexFormat::kCounted),
            "Error: the count of members \"two\" is not a whole number line 1");
  EXPECT_EQ(Read("x1 -2 a b\n", ComplexFormat::kCounted),
            "Error: the count of members \"-2\" is not a whole number line 1");
  EXPECT_EQ(Read("x1\n", ComplexFormat::kCounted),
            "Error: an id without a count of members line 1");
}

TEST(ComplexFormats, UnreadableFile) {
  ComplexList list;
  std::string error;
  EXPECT_FALSE(ReadComplexes("/nonexistent/c.txt", ComplexFormat::kCxeval, list, error));
  EXPECT_EQ(error, "Error: cannot open file /nonexistent/c.txt for read");
}

// The layout a file looks like: counted by its counts, members or labels
// by whether the first fields look like the other fields.
TEST(ComplexLayoutGuess, Cases) {
  const std::string yeast_labelled =
      "C1 YAL001C YBR123C YGR047C\nC2 YDR362C YOR110W YPL007C\nC3 YBR062C YPR186C YNL039W\n"
      "C4 YKL001C YJR999W\n";
  std::string yeast_members;
  for (const char* line : {"YAL001C YBR123C YGR047C", "YDR362C YOR110W YPL007C",
                           "YBR062C YPR186C YNL039W", "YKL001C YJR999W"})
    yeast_members += std::string(line) + "\n";
  const std::string human_labelled =
      "cluster_1 TNRC6B AGO2 CNOT1\ncluster_2 RPL5 RPL11 RPS6 RPS3\ncluster_3 SF3B1 U2AF2\n";
  struct Case {
    const char* name;
    std::string text;
    bool known;
    ComplexFormat format;
  } cases[] = {
      {"yeast, labelled", yeast_labelled, true, ComplexFormat::kCxeval},
      {"yeast, members only", yeast_members, true, ComplexFormat::kMembers},
      {"symbols, labelled", human_labelled, true, ComplexFormat::kCxeval},
      {"counted", "1 3 YAL001C YBR123C YGR047C\n2 2 YDR362C YOR110W\n", true,
       ComplexFormat::kCounted},
      // Every line three fields, the second a count of one: counted, and a
      // warning for whoever reads it otherwise.
      {"ambiguous", "C1 1 A\nC2 1 B\n", true, ComplexFormat::kCounted},
      {"one line", "C1 YAL001C YBR123C\n", true, ComplexFormat::kCxeval},
      {"blank lines only", "\n  \n", false, ComplexFormat::kCxeval},
      {"empty", "", false, ComplexFormat::kCxeval},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir d;
    const std::string path = d.Write("c.txt", c.text);
    LayoutGuess g = GuessComplexLayout(path.c_str());
    EXPECT_EQ(g.known, c.known);
    if (c.known) {
      EXPECT_EQ(ComplexFormatName(g.format), std::string(ComplexFormatName(c.format)));
    }
    // Compressed, the same.
    const std::string gz = d.Write("c.txt.gz", test::Gzip(c.text));
    EXPECT_EQ(GuessComplexLayout(gz.c_str()).format, g.format);
  }
  // A pipe is read once, by the reader: not sampled.
  EXPECT_FALSE(GuessComplexLayout("/dev/stdin").known);
}

}  // namespace
}  // namespace cxeval
