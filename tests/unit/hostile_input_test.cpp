// The complex file readers on one line of 200,000 members, read through
// blocks of every small size so that tokens straddle the block boundaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/complex_file.h"
#include "common/reader.h"
#include "harness.h"

namespace cxeval {
namespace {

TEST(HostileInputReaders, TwoHundredThousandMembersOnOneLine) {
  std::string line = "BIG";
  for (int i = 0; i < 200000; ++i) line += (i % 7 ? " p" : "  \r\tp") + std::to_string(i % 150000);
  test::TempDir d;
  std::string path = d.Write("c.txt", line + "\r\nC2 a\n");
  const size_t default_block = ByteReader::DefaultBlock();
  for (size_t block : {size_t{2}, size_t{3}, size_t{7}, size_t{64}, default_block}) {
    SCOPED_TRACE(block);
    ByteReader::SetDefaultBlock(block);
    NameIndex proteins;
    int64_t largest = 0;
    EXPECT_EQ(ComplexScan(path.c_str(), proteins, largest), 2);
    EXPECT_EQ(largest, 200000);
    EXPECT_EQ(proteins.Size(), 150001u);  // P0..P149999 and A
    EXPECT_EQ(proteins.Find("P149999"), 149999);
    ByteReader in;
    ASSERT_TRUE(in.Open(path.c_str(), true));
    std::string token;
    std::vector<std::string> members;
    ASSERT_TRUE(
        ReadScoringLine(in, nullptr, token, [&](const std::string& m) { members.push_back(m); }));
    // The scoring pass cuts the line as the scan does.
    ASSERT_EQ(members.size(), 200000u);
    EXPECT_EQ(members[0], "P0");
    EXPECT_EQ(members[1], "P1");
    EXPECT_EQ(members[199999], "P49999");
    members.clear();
    ASSERT_TRUE(
        ReadScoringLine(in, nullptr, token, [&](const std::string& m) { members.push_back(m); }));
    EXPECT_EQ(members, std::vector<std::string>{"A"});
    EXPECT_FALSE(ReadScoringLine(in, nullptr, token, [](const std::string&) {}));
  }
  ByteReader::SetDefaultBlock(default_block);
}

}  // namespace
}  // namespace cxeval
