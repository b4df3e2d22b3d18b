// Gzip input: every input file may be compressed, as one gzip stream or in
// block gzip members (inflated on several threads), and a run on compressed
// files must write exactly what the run on the plain files writes. A damaged
// stream is reported and never ends in a result that looks complete.
#include "gzip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/block_gzip.h"
#include "harness.h"

namespace cxeval::test {
namespace {

std::string Example(const std::string& name) {
  return TempDir::ReadFile(std::string(CXEVAL_EXAMPLES) + "/" + name);
}

struct Method {
  const char* name;
  // Input files under the names the command line uses: (name, example file).
  std::vector<std::pair<std::string, std::string>> inputs;
  std::vector<std::string> args;
  std::vector<std::string> outputs;  // every file the run writes
};

const std::vector<Method>& Methods() {
  static const std::vector<Method> methods = {
      {"GO",
       {{"c.txt", "complexes_mcl.txt"}, {"s.txt", "gosim.txt"}, {"ids.txt", "ids.txt"}},
       {"c.txt", "GO", "s.txt", "ids.txt", "0.1", "out.txt"},
       {"out.txt"}},
      {"iGO",
       {{"c.txt", "complexes_mcl.txt"}, {"t.txt", "terms.txt"}},
       {"c.txt", "iGO", "t.txt", "0.1", "out.txt"},
       {"out.txt", "cmplx-go.txt"}},
      {"Huh-loc",
       {{"c.txt", "complexes_noisy.txt"}, {"l.txt", "loc.txt"}},
       {"c.txt", "Huh-loc", "l.txt", "0.1", "out.txt"},
       {"out.txt", "loc.ids"}},
  };
  return methods;
}

// Writes the method's inputs into `dir`, each through `encode`.
template <class Encode>
void WriteInputs(const TempDir& dir, const Method& m, Encode encode) {
  for (const auto& [name, example] : m.inputs) dir.Write(name, encode(name, Example(example)));
}

// Runs cxeval with three threads, so that block gzip members are inflated
// on threads even on a one-core machine.
RunResult RunThreaded(const std::string& cwd, const std::vector<std::string>& args) {
  return RunShell(CommandLine(cwd, "CXEVAL_THREADS=3 exec", CXEVAL_BINARY, args) + " 2>/dev/null");
}

// One gzip member, or block gzip in members of 500 bytes (many jobs of
// members for the threads, and members cut inside lines and names).
const std::vector<std::pair<const char*, std::string (*)(const std::string&)>>& Packings() {
  static const std::vector<std::pair<const char*, std::string (*)(const std::string&)>> p = {
      {"gzip", [](const std::string& s) { return Gzip(s); }},
      {"block gzip", [](const std::string& s) { return Bgzf(s, 500); }},
  };
  return p;
}

TEST(GzipInput, EveryMethodWritesWhatThePlainRunWrites) {
  for (const auto& [packing, pack] : Packings()) {
    for (const Method& m : Methods()) {
      SCOPED_TRACE(std::string(m.name) + ", " + packing);
      TempDir plain;
      TempDir packed;
      WriteInputs(plain, m, [](const std::string&, const std::string& s) { return s; });
      WriteInputs(packed, m, [&](const std::string&, const std::string& s) { return pack(s); });
      RunResult a = RunCxeval(plain.path(), m.args);
      RunResult b = RunThreaded(packed.path(), m.args);
      EXPECT_EQ(b.status, 0);
      EXPECT_EQ(b.out, a.out);
      EXPECT_EQ(b.out.find("Error: "), std::string::npos) << b.out;
      for (const std::string& out : m.outputs) {
        ASSERT_TRUE(plain.Exists(out)) << out;
        ASSERT_TRUE(packed.Exists(out)) << out;
        EXPECT_EQ(packed.Read(out), plain.Read(out)) << out;
      }
      EXPECT_EQ(plain.Read("out.txt").rfind("#Total complexes: 150\n", 0), 0u);
    }
  }
}

// Only some of the inputs compressed: each file is recognised on its own.
TEST(GzipInput, MixedPlainAndCompressedInputs) {
  const Method& m = Methods()[0];
  TempDir plain;
  TempDir mixed;
  WriteInputs(plain, m, [](const std::string&, const std::string& s) { return s; });
  WriteInputs(mixed, m, [](const std::string& name, const std::string& s) {
    return name == "s.txt" ? Gzip(s) : s;
  });
  RunResult a = RunCxeval(plain.path(), m.args);
  RunResult b = RunCxeval(mixed.path(), m.args);
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(mixed.Read("out.txt"), plain.Read("out.txt"));
}

// Concatenated members read as one stream, as `cat a.gz b.gz` makes them; the
// cut falls inside a line and inside a name, and one member is empty.
TEST(GzipInput, MultiMemberStreamReadsAsOne) {
  for (const Method& m : Methods()) {
    SCOPED_TRACE(m.name);
    TempDir plain;
    TempDir packed;
    WriteInputs(plain, m, [](const std::string&, const std::string& s) { return s; });
    WriteInputs(packed, m, [](const std::string&, const std::string& s) {
      size_t a = s.size() / 3 + 1;
      size_t b = 2 * s.size() / 3 + 5;
      return Gzip(s.substr(0, a)) + Gzip("") + Gzip(s.substr(a, b - a)) + Gzip(s.substr(b));
    });
    RunResult a = RunCxeval(plain.path(), m.args);
    RunResult b = RunCxeval(packed.path(), m.args);
    EXPECT_EQ(b.out, a.out);
    for (const std::string& out : m.outputs) EXPECT_EQ(packed.Read(out), plain.Read(out)) << out;
  }
}

// Files as users' tools save them: a byte-order mark at the start (also
// inside the gzip stream, and split between two members), zero bytes after
// the gzip stream. Every method writes what its clean twin writes.
TEST(GzipInput, ByteOrderMarkAndZeroPaddingReadAsTheCleanFile) {
  const std::vector<std::pair<const char*, std::string (*)(const std::string&)>> variants = {
      {"mark", [](const std::string& s) { return "\xEF\xBB\xBF" + s; }},
      {"mark inside gzip", [](const std::string& s) { return Gzip("\xEF\xBB\xBF" + s); }},
      {"mark split between members",
       [](const std::string& s) { return Gzip("\xEF\xBB") + Gzip("\xBF" + s); }},
      {"zero padding", [](const std::string& s) { return Gzip(s) + std::string(4096, '\0'); }},
  };
  for (const Method& m : Methods()) {
    TempDir plain;
    WriteInputs(plain, m, [](const std::string&, const std::string& s) { return s; });
    RunResult a = RunCxeval(plain.path(), m.args);
    for (const auto& [what, encode] : variants) {
      SCOPED_TRACE(std::string(m.name) + ": " + what);
      TempDir d;
      WriteInputs(d, m, [&](const std::string&, const std::string& s) { return encode(s); });
      RunResult b = RunCxeval(d.path(), m.args);
      EXPECT_EQ(b.out, a.out);
      for (const std::string& out : m.outputs) EXPECT_EQ(d.Read(out), plain.Read(out)) << out;
    }
  }
}

// CR LF line ends inside a compressed complex file read like LF ones.
TEST(GzipInput, CrLfInsideCompressedFile) {
  TempDir d;
  d.Write("c.txt", Gzip("C1 A B C\r\nC2 B A\r\nC3 A\r\nC4\r\n"));
  d.Write("s.txt", Gzip("A B 0.9\r\nA C 0.3\r\nB C 0.6\r\n"));
  d.Write("ids.txt", Gzip("A\r\nB\r\nC\r\n"));
  RunResult r = RunCxeval(d.path(), {"c.txt", "GO", "s.txt", "ids.txt", "0.5", "out.txt"});
  EXPECT_EQ(r.out, "#ids: 3\nscore: 0.720\n");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 4\n"
            "0.250 1 3 1.8 0.600\t3 1.8 0.600\n"
            "0.500 2 5 3.6 0.720\t4 2.7 0.675\n"
            "0.500 2 5 3.6 0.720\t4 2.7 0.675\n");
}

// A damaged file of each method: exactly one "Error: " line, naming the file,
// no closing line, status 1 and no output file at all.
TEST(GzipInput, DamagedStreamIsReportedAndEndsTheRun) {
  struct Case {
    size_t method;
    std::string file;  // the damaged input
  };
  const std::vector<Case> cases = {
      {0, "s.txt"}, {0, "c.txt"}, {0, "ids.txt"}, {1, "t.txt"}, {1, "c.txt"}, {2, "l.txt"},
  };
  for (const auto& [packing, pack] : Packings()) {
    for (const Case& c : cases) {
      for (Damage how : {Damage::kTruncated, Damage::kCorrupt, Damage::kBadCrc}) {
        const Method& m = Methods()[c.method];
        SCOPED_TRACE(std::string(m.name) + " " + c.file + ", " + packing +
                     (how == Damage::kTruncated ? " truncated"
                      : how == Damage::kCorrupt ? " corrupt"
                                                : " bad CRC"));
        TempDir d;
        WriteInputs(d, m, [&](const std::string& name, const std::string& s) {
          return name == c.file ? Damaged(pack(s), how) : s;
        });
        RunResult r = RunThreaded(d.path(), m.args);
        EXPECT_EQ(r.status, 1);
        std::string expected = std::string("Error: ") +
                               (how == Damage::kTruncated ? "truncated" : "corrupt") +
                               " gzip data in file " + c.file + "\n";
        size_t at = r.out.find("Error: ");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(at, expected.size()), expected) << r.out;
        EXPECT_EQ(r.out.find("Error: ", at + 1), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("score:"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("#clusters:"), std::string::npos) << r.out;
        for (const std::string& out : m.outputs) EXPECT_FALSE(d.Exists(out)) << out;
      }
    }
  }
}

// A damaged stream whose bytes inflate to a line with a message before the
// damage shows (deflate finds it at the member's end, 2 MiB on here): the
// damage alone is named, not the message of the line it made. Intact, the
// compressed file prints what the plain one does, the message included.
TEST(GzipInput, DamageIsNamedAloneNotByTheMessagesOfItsLines) {
  struct Case {
    const char* file;
    std::string text, filler;
    std::string before;  // standard output before the error
  };
  const Case cases[] = {
      {"ids.txt", "A\nA\nB\nC\n", "\n", ""},
      {"s.txt", "A B x\nA B 0.5\n", "E F 0.25\n", "#ids: 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = c.text;
    while (text.size() < (size_t{2} << 20)) text += c.filler;
    auto run = [&](const std::string& content) {
      TempDir d;
      d.Write("c.txt", "C1 A B\nC2 B C\n");
      d.Write("s.txt", "A B 0.5\nB C 0.25\n");
      d.Write("ids.txt", "A\nB\nC\n");
      d.Write(c.file, content);
      return RunCxeval(d.path(), {"c.txt", "GO", "s.txt", "ids.txt", "0.5", "out.txt"});
    };
    const RunResult plain = run(text);
    ASSERT_NE(plain.out.find("Error: "), std::string::npos) << plain.out;
    for (Damage how : {Damage::kTruncated, Damage::kCorrupt, Damage::kBadCrc}) {
      RunResult r = run(Damaged(Gzip(text), how));
      EXPECT_EQ(r.status, 1);
      std::string kind = how == Damage::kTruncated ? "truncated" : "corrupt";
      // Bytes flipped in the middle may end the stream early: cut short.
      if (how == Damage::kCorrupt && r.out.find("Error: truncated") != std::string::npos)
        kind = "truncated";
      EXPECT_EQ(r.out, c.before + "Error: " + kind + " gzip data in file " + c.file + "\n");
    }
    const RunResult intact = run(Gzip(text));
    EXPECT_EQ(intact.status, plain.status);
    EXPECT_EQ(intact.out, plain.out);
  }
}

// A stream whose last member lacks its trailer, or that ends right after the
// magic bytes, is truncated too, not an early end of the file.
TEST(GzipInput, StreamsCutAtTheEdges) {
  const std::string complexes = "C1 A B\nC2 A B\n";
  std::string gz = Gzip(complexes);
  for (const std::string& cut :
       {gz.substr(0, gz.size() - 4), gz.substr(0, 2), gz + Gzip(complexes).substr(0, 12)}) {
    TempDir d;
    d.Write("c.txt", cut);
    d.Write("s.txt", "A B 0.5\n");
    d.Write("ids.txt", "A\nB\n");
    RunResult r = RunCxeval(d.path(), {"c.txt", "GO", "s.txt", "ids.txt", "0.5", "out.txt"});
    EXPECT_EQ(r.out.rfind("Error: truncated gzip data in file c.txt\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("score:"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace cxeval::test
