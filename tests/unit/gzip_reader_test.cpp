// The reader over gzip input, at block sizes that cut members, headers,
// trailers and CR LF pairs at every kind of place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/reader.h"
#include "common/writer.h"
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

// A byte-order mark at the start is skipped, whole or not at all, wherever
// blocks and gzip members cut it, and again after Rewind; zero bytes after
// the last member are padding, anything else after them is corrupt data.
TEST(ByteReader, ByteOrderMarkAndGzipPadding) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string file, text;
  };
  const Case cases[] = {
      {bom + "A B\n", "A B\n"},
      {bom, ""},
      {bom + bom + "x", bom + "x"},  // only the first one
      {"\xEF\xBB"
       "A",
       "\xEF\xBB"
       "A"},
      {"\xEF", "\xEF"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"x" + bom, "x" + bom},
  };
  test::TempDir d;
  for (const Case& c : cases) {
    std::string split = test::Gzip(c.file.substr(0, 1)) + test::Gzip(c.file.substr(1, 1)) +
                        test::Gzip(c.file.substr(std::min<size_t>(2, c.file.size())));
    for (const std::string& file :
         {c.file, test::Gzip(c.file), split, test::Gzip(c.file) + std::string(3000, '\0')}) {
      for (size_t block : {size_t{2}, size_t{3}, size_t{4096}}) {
        SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(c.file) << " block "
                                        << block << " stored " << file.size());
        ByteReader in(block);
        ASSERT_TRUE(in.Open(d.Write("f", file).c_str()));
        EXPECT_EQ(ReadAll(in), c.text);
        in.Rewind();
        EXPECT_EQ(ReadAll(in), c.text);
      }
    }
  }
  for (const std::string& tail : {std::string("\0\0x", 3), std::string("\0\x1f\x8b", 3)}) {
    ByteReader in(4);
    ASSERT_TRUE(in.Open(d.Write("f", test::Gzip("A B\n") + tail).c_str()));
    SetMessageStream(stderr);
    EXPECT_THROW(ReadAll(in), ReadFailure);
    SetMessageStream(stdout);
  }
}

}  // namespace
}  // namespace cxeval
