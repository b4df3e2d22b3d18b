// The reader over gzip input, at block sizes that cut members, headers,
// trailers and CR LF pairs at every kind of place.
#include <gtest/gtest.h>

#include <string>

#include "common/reader.h"
#include "gzip.h"
#include "harness.h"

namespace cxeval {
namespace {

std::string ReadAll(ByteReader& in) {
  std::string s;
  for (int c; (c = in.Get()) >= 0;) s += static_cast<char>(c);
  return s;
}

TEST(GzipReader, SameBytesAsPlainAtEveryBlockSize) {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += 'C';
    text += std::to_string(i);
    text += " A\rB C\r\n\xff\x1f\x8b\n";
  }
  std::string crlf_removed;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) crlf_removed += text[i];
  size_t a = text.size() / 3 - 1;  // members end inside a CR LF pair and inside a name
  std::string multi = test::Gzip(text.substr(0, a)) + test::Gzip("") +
                      test::Gzip(text.substr(a, 1000)) + test::Gzip(text.substr(a + 1000));

  test::TempDir d;
  std::string plain_path = d.Write("plain", text);
  std::string gz_path = d.Write("gz", multi);
  for (size_t block :
       {size_t{2}, size_t{3}, size_t{7}, size_t{64}, size_t{4096}, size_t{1} << 20}) {
    for (bool crlf : {false, true}) {
      SCOPED_TRACE(testing::Message() << "block " << block << " crlf " << crlf);
      ByteReader plain(block);
      ByteReader gz(block);
      ASSERT_TRUE(plain.Open(plain_path.c_str(), crlf));
      ASSERT_TRUE(gz.Open(gz_path.c_str(), crlf));
      std::string want = crlf ? crlf_removed : text;
      EXPECT_EQ(ReadAll(plain), want);
      EXPECT_EQ(ReadAll(gz), want);
      // The compressed offset is what the file offset reports.
      EXPECT_EQ(gz.file_offset(), multi.size());
      EXPECT_EQ(gz.file_size(), multi.size());
      gz.Rewind();
      EXPECT_EQ(ReadAll(gz), want);
    }
  }
}

TEST(GzipReader, TinyFilesThatOnlyLookLikeGzipStart) {
  test::TempDir d;
  for (const std::string& s :
       {std::string(""), std::string("\x1f"), std::string("\x1f\x8a"), std::string("x\x1f\x8b")}) {
    ByteReader in(2);
    ASSERT_TRUE(in.Open(d.Write("f", s).c_str()));
    EXPECT_EQ(ReadAll(in), s);
  }
}

}  // namespace
}  // namespace cxeval
