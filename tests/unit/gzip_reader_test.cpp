// The reader over gzip input, at block sizes that cut members, headers,
// trailers and CR LF pairs at every kind of place; block gzip members read in
// parallel, and the block gzip writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "common/block_gzip.h"
#include "common/data_output.h"
#include "common/ordered_jobs.h"
#include "common/outputs.h"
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

namespace cxeval {
namespace {

std::string Text(size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    text += 'P';
    text += std::to_string(i * 7919 % 1000);
    text += " Q";
    text += std::to_string(i);
    text += " 0.";
    text += std::to_string(i % 1000);
    text += "\r\n";
  }
  return text;
}

// Threads for the block members, restored afterwards.
struct Threads {
  explicit Threads(unsigned n) { SetDefaultThreads(n); }
  ~Threads() { SetDefaultThreads(0); }
};

// Block gzip alone, followed by other members, padding or nothing at all,
// and after a plain member: the same bytes at every block size (jobs of one
// member at the smallest) on one thread and on three, and again after Rewind.
TEST(GzipReader, BlockGzipReadsAsThePlainText) {
  const std::string text = Text(3000);
  const std::string a = text.substr(0, 20000), b = text.substr(20000, 7), c = text.substr(20007);
  const std::pair<const char*, std::string> files[] = {
      {"block gzip", test::Bgzf(text)},
      {"one member", test::Bgzf(text, text.size())},
      {"no end member", test::Bgzf(text, 333, false)},
      {"then a plain member", test::Bgzf(a) + test::Gzip(b) + test::Bgzf(c, 100)},
      {"after a plain member", test::Gzip(a) + test::Bgzf(b + c)},
      {"then padding", test::Bgzf(text) + std::string(5000, '\0')},
      {"the package's writer",
       [&] {
         test::TempDir d;
         DataOutput out;
         EXPECT_TRUE(out.Open((d / "w.gz").c_str()));
         out.Put(text);
         EXPECT_TRUE(out.Commit());
         EXPECT_TRUE(FinishOutputs(true));
         return d.Read("w.gz");
       }()},
  };
  test::TempDir d;
  for (const auto& [what, file] : files) {
    std::string path = d.Write("f.gz", file);
    for (unsigned threads : {1u, 3u}) {
      Threads t(threads);
      for (size_t block : {size_t{2}, size_t{37}, size_t{4096}, size_t{1} << 20}) {
        SCOPED_TRACE(testing::Message() << what << ", block " << block << ", threads " << threads);
        ByteReader in(block);
        ASSERT_TRUE(in.Open(path.c_str()));
        EXPECT_EQ(ReadAll(in), text);
        EXPECT_EQ(in.file_offset(), file.size());
        in.Rewind();
        std::string big(text.size() + 10, '\0');
        size_t got = 0;
        while (size_t n = in.Read(big.data() + got, big.size() - got)) got += n;
        EXPECT_EQ(big.substr(0, got), text);
      }
    }
  }
}

// A damaged member is never read as a short file: the reader fails, on every
// thread count and block size, with the message that gzip would give. A
// wrong size field alone damages nothing that gzip reads: the members are
// then read one by one, whole.
TEST(GzipReader, DamagedBlockGzipFails) {
  const std::string text = Text(2000);
  const std::string good = test::Bgzf(text, 4000);
  const size_t second = BgzfMemberSize(reinterpret_cast<const unsigned char*>(good.data()), 18);
  ASSERT_GT(second, 0u);
  const size_t third =
      second + BgzfMemberSize(reinterpret_cast<const unsigned char*>(good.data()) + second, 18);
  auto with = [&](size_t at, char v) {
    std::string s = good;
    s[at] = v;
    return s;
  };
  struct Case {
    const char* what;
    std::string file;
    const char* message;  // null: the whole text is read
  };
  const Case cases[] = {
      {"cut inside a member", good.substr(0, second + 100), "truncated"},
      {"cut inside a header", good.substr(0, second + 10), "truncated"},
      {"cut before the trailer", good.substr(0, third - 4), "truncated"},
      {"bad CRC", with(third - 8, static_cast<char>(good[third - 8] ^ 1)), "corrupt"},
      {"bad size of the text", with(third - 4, static_cast<char>(good[third - 4] ^ 1)), "corrupt"},
      {"size field one short", with(second + 16, static_cast<char>(good[second + 16] - 1)),
       nullptr},
      {"size field one long", with(second + 16, static_cast<char>(good[second + 16] + 1)), nullptr},
      {"size field far too long", with(second + 17, '\xff'), nullptr},
      {"size field too short, CRC bad",
       with(second + 16, 40).substr(0, third - 8) + "xxxx" + good.substr(third - 4), "corrupt"},
      {"deflate data", with(second + 40, static_cast<char>(~good[second + 40])), "corrupt"},
      {"a last member cut", good.substr(0, good.size() - 3), "truncated"},
      {"reserved flag bits", with(second + 3, '\xe4'), "corrupt"},
  };
  test::TempDir d;
  for (const Case& c : cases) {
    std::string path = d.Write("f.gz", c.file);
    for (unsigned threads : {1u, 3u}) {
      Threads t(threads);
      for (size_t block : {size_t{5}, size_t{1} << 20}) {
        SCOPED_TRACE(testing::Message()
                     << c.what << ", block " << block << ", threads " << threads);
        ByteReader in(block);
        ASSERT_TRUE(in.Open(path.c_str()));
        std::string got;
        bool failed = false;
        testing::internal::CaptureStderr();
        SetMessageStream(stderr);
        try {
          got = ReadAll(in);
        } catch (const ReadFailure&) {
          failed = true;
        }
        SetMessageStream(stdout);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.message) {
          EXPECT_TRUE(failed) << got.size() << " of " << text.size() << " bytes";
          EXPECT_EQ(err, std::string("Error: ") + c.message + " gzip data in file " + path + "\n");
        } else {
          EXPECT_FALSE(failed) << err;
          EXPECT_TRUE(got == text) << got.size() << " of " << text.size() << " bytes";
        }
        FinishOutputs(false);
      }
    }
  }
}

// The writer's members: each at most 64 KiB with its size in the header, the
// text whole (also where it does not compress), then the end member; gzip
// itself checks the file.
TEST(GzipWriter, BlockMembersThatGzipReads) {
  std::string text = Text(60000);
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {  // random bytes: stored, not compressed
    x = x * 1103515245 + 12345;
    text += static_cast<char>(x >> 24);
  }
  test::TempDir d;
  FinishOutputs(false);  // no failure of an earlier test counts
  for (unsigned threads : {1u, 3u}) {
    Threads t(threads);
    for (const std::string& data : {std::string(), text}) {
      DataOutput out;
      ASSERT_TRUE(out.Open((d / "w.gz").c_str()));
      // In pieces of every size, some larger than a member.
      for (size_t i = 0, k = 1; i < data.size(); i += k, k = k * 3 % 200001 + 1)
        out.Put(std::string_view(data).substr(i, k));
      ASSERT_TRUE(out.Commit());
      ASSERT_TRUE(FinishOutputs(true));
      std::string file = d.Read("w.gz");
      size_t at = 0, members = 0;
      while (at < file.size()) {
        size_t size = BgzfMemberSize(reinterpret_cast<const unsigned char*>(file.data()) + at,
                                     file.size() - at);
        ASSERT_GT(size, 0u) << "at " << at;
        ASSERT_LE(size, 65536u);
        at += size;
        ++members;
      }
      EXPECT_EQ(at, file.size());
      EXPECT_EQ(file.substr(file.size() - kBgzfEnd.size()), kBgzfEnd);
      EXPECT_EQ(members, (data.size() + kBgzfText - 1) / kBgzfText + 1);
      test::RunResult r = test::RunShell("gzip -t " + test::ShellQuote((d / "w.gz")) +
                                         " && gzip -dc " + test::ShellQuote((d / "w.gz")));
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(r.out == data) << r.out.size() << " bytes, " << data.size() << " written";
    }
  }
}

// A compressed output whose writes fail (a full disk) says so a few members
// after the first failed write, as a plain one does, so that a long run stops
// there; nothing more is compressed, and Commit reports the file.
TEST(GzipWriter, FailedWriteStopsTheRun) {
  test::TempDir d;
  ASSERT_EQ(symlink("/dev/full", (d / "full.gz").c_str()), 0);
  const std::string piece = Text(3000);  // about 60 KB
  for (unsigned threads : {1u, 3u}) {
    Threads t(threads);
    FinishOutputs(false);
    DataOutput out;
    ASSERT_TRUE(out.Open((d / "full.gz").c_str()));
    size_t put = 0;
    while (!out.failed() && put < (size_t{256} << 20)) {
      out.Put(piece);
      put += piece.size();
    }
    // The writer holds at most two jobs a thread and two more, of 1 MiB each.
    EXPECT_LE(put, size_t{2 * threads + 4} << 20) << threads << " threads";
    EXPECT_FALSE(out.Commit());
    EXPECT_TRUE(RunFailed());
  }
  FinishOutputs(false);
}

}  // namespace
}  // namespace cxeval
