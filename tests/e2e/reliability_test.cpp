// Hostile input, files that cannot be read or written, files that change
// between passes, and memory that cannot be had: every run ends cleanly, every
// failure is one "Error: " line and ends the run with status 1.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "gzip.h"
#include "harness.h"

namespace cxeval::test {
namespace {

using namespace std::string_literals;

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Runs the binary through a shell with `prefix` before it ("ulimit ...; exec",
// "exec timeout ...").
RunResult RunWithPrefix(const std::string& prefix, const std::string& cwd,
                        const std::vector<std::string>& args) {
  return RunShell(CommandLine(cwd, prefix, CXEVAL_BINARY, args) + " 2>/dev/null");
}

std::vector<std::string> GoArgs() { return {"c.txt", "GO", "s.txt", "ids.txt", "0.5", "out.txt"}; }
std::vector<std::string> IgoArgs() { return {"c.txt", "iGO", "t.txt", "0.5", "out.txt"}; }
std::vector<std::string> LocArgs() { return {"c.txt", "Huh-loc", "l.txt", "0.5", "out.txt"}; }

TEST(HostileInput, MegabyteTokensKeptWhole) {
  const std::string big(size_t{1} << 20, 'x');
  const std::string big2 = std::string(3 << 19, 'y') + "z";
  const std::string upper(size_t{1} << 20, 'X');
  const std::string upper2 = std::string(3 << 19, 'Y') + "Z";
  TempDir d;
  d.Write("c.txt", std::string(1 << 20, 'L') + " " + big + " " + big2 + " a\n");
  d.Write("s.txt", upper + " " + big2 + " 0.5\n" + "A\t" + big + "\n0.2\n");
  d.Write("ids.txt", big + "\n" + upper + "\r\n");
  RunResult r = RunCxeval(d.path(), GoArgs());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Error: duplicated id name " + upper + " \n#ids: 2\nscore: 0.233\n");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 1\n"
            "1.000 1 3 0.7 0.233\t3 0.7 0.233\n"
            "1.000 1 3 0.7 0.233\t3 0.7 0.233\n");
  // A tab separates two megabyte tokens as a space does.
  d.Write("c.txt", "C " + big + "\t" + big2 + "\n");
  r = RunCxeval(d.path(), GoArgs());
  EXPECT_EQ(r.out, "Error: duplicated id name " + upper + " \n#ids: 2\nscore: 0.500\n");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 1\n"
            "1.000 1 2 1.0 0.500\t1 0.5 0.500\n"
            "1.000 1 2 1.0 0.500\t1 0.5 0.500\n");

  // A term file with a 1 MB line, and a localization file with 1 MB fields.
  d.Write("c.txt", "C1 " + big + " " + big2 + "\n");
  d.Write("t.txt", std::string(1 << 20, 'T') + "," + big + "," + big2 + "\n");
  r = RunCxeval(d.path(), IgoArgs());
  EXPECT_EQ(r.out, "#GO terms: 1, #proteins annotated: 2\n#clusters: 1, #coherent clusters: 1\n");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 1\n1.000 1 2 2 2\t1.000 1.000\n1.000 1 2 2 2\t1.000 1.000\n");
  // The block: label, the term with its overlap, one line per member.
  EXPECT_EQ(d.Read("cmplx-go.txt").size(), 3 * (size_t{1} << 20) + big.size() + big2.size() + 25);
  d.Write("l.txt", big + " " + upper + "\n" + big2 + " " + upper + "," + upper2 + "\n");
  r = RunCxeval(d.path(), LocArgs());
  EXPECT_EQ(r.out, "#number of localizations: 2\nMaximal list length: 2\nMinimal list length: 1\n");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 1\n1.000 1 2 2 2\t1.000 1.000\n1.000 1 2 2 2\t1.000 1.000\n");
  EXPECT_EQ(d.Read("loc.ids"), big + "\t0\n" + std::string(3 << 19, 'y') + "z\t1\n");
}

TEST(HostileInput, NulAndFfBytesAreOrdinaryCharacters) {
  TempDir d;
  d.Write("c.txt",
          "C\0 a\0x \xff"
          "b\n\0\xff a\0X \xff\xff\n\xff\xff\xff\n"s);
  d.Write("s.txt",
          "A\0X \xff"
          "B 0.5\n\xff\xff A\0X 0.25\n\xff\xff \xff\xff \0"s);
  d.Write("ids.txt", "a\0x\nA\0X\n\xff\n"s);
  RunResult r = RunCxeval(d.path(), GoArgs());
  EXPECT_EQ(r.out,
            "Error: duplicated id name A\0X \n#ids: 3\n"
            "Error: invalid similarity value \0 in file s.txt\n"
            "score: 0.375\n"s);
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 3\n"
            "0.333 1 2 1.0 0.500\t1 0.5 0.500\n"
            "0.667 2 4 1.5 0.375\t2 0.8 0.375\n"
            "0.667 2 4 1.5 0.375\t2 0.8 0.375\n");

  d.Write("t.txt",
          "\0T\xff,A\0X,\xff"
          "B\n"s);
  r = RunCxeval(d.path(), IgoArgs());
  EXPECT_EQ(r.out, "#GO terms: 1, #proteins annotated: 2\n#clusters: 1, #coherent clusters: 1\n");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 3\n0.333 1 2 2 2\t1.000 1.000\n0.333 1 2 2 2\t1.000 1.000\n");
  EXPECT_NE(d.Read("cmplx-go.txt").find("C\0\t \t\0T\xff: 2; \n \tA\0X\t"s), std::string::npos);
  d.Write("l.txt",
          "a\0x N\0uc\xff\n\xff"
          "b N\0UC\xff,\xff\n"s);
  r = RunCxeval(d.path(), LocArgs());
  EXPECT_EQ(r.out, "#number of localizations: 2\nMaximal list length: 2\nMinimal list length: 1\n");
  EXPECT_EQ(d.Read("loc.ids"), "n\0uc\xff\t0\n\xff\t1\n"s);
}

TEST(HostileInput, TwoHundredThousandMembersOnOneLine) {
  const int kMembers = 200000;
  std::string line = "BIG", terms = "T1", loc;
  for (int i = 0; i < kMembers; ++i) {
    std::string p = std::to_string(i);
    p.insert(p.begin(), 'P');
    line += " " + p;
    if (i % 2 == 0) terms += "," + p;
    if (i % 4 == 0) loc += p + " Nucleus\n";
  }
  TempDir d;
  d.Write("c.txt", line + "\nSMALL P0 P1\n");
  d.Write("t.txt", terms + "\nT2,P0,P1\n");
  d.Write("l.txt", loc);
  RunResult r = RunCxeval(d.path(), {"c.txt", "iGO", "t.txt", "1", "out.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "#GO terms: 2, #proteins annotated: 100001\n#clusters: 2, #coherent clusters: 2\n");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 2\n"
            "0.500 1 100000 100001 200000\t1.000 0.500\n"
            "1.000 2 100002 100003 200002\t1.000 0.500\n"
            "1.000 2 100002 100003 200002\t1.000 0.500\n");
  r = RunCxeval(d.path(), {"c.txt", "Huh-loc", "l.txt", "1", "out.txt"});
  EXPECT_EQ(r.out,
            "#number of localizations: 1\nMaximal list length: 50000\n"
            "Minimal list length: 50000\n");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 2\n"
            "0.500 1 50000 50000 200000\t1.000 0.250\n"
            "0.500 1 50000 50000 200000\t1.000 0.250\n");
}

TEST(HostileInput, ComplexFileOfNewlinesOnly) {
  const std::string nan = Nan3();
  TempDir d;
  d.Write("c.txt", "\n\n\n");
  d.Write("s.txt", "A B 0.5\n");
  d.Write("ids.txt", "");
  d.Write("t.txt", "T,A,B\n");
  d.Write("l.txt", "A x\n");
  RunResult r = RunCxeval(d.path(), GoArgs());
  EXPECT_EQ(r.out, "#ids: 0\nscore: " + nan + "\n");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 3\n0.000 0 0 0.0 " + nan + "\t0 0.0 " + nan + "\n");
  const std::string coherence_row = "#Total complexes: 3\n0.000 0 0 0 0\t" + nan + " " + nan + "\n";
  r = RunCxeval(d.path(), IgoArgs());
  EXPECT_EQ(r.out, "#GO terms: 1, #proteins annotated: 2\n#clusters: 0, #coherent clusters: 0\n");
  EXPECT_EQ(d.Read("out.txt"), coherence_row);
  r = RunCxeval(d.path(), LocArgs());
  EXPECT_EQ(r.out, "#number of localizations: 1\nMaximal list length: 0\nMinimal list length: 0\n");
  EXPECT_EQ(d.Read("out.txt"), coherence_row);
}

TEST(HostileInput, SimilarityValuesThatAreNotNumbers) {
  struct Case {
    const char* what;
    std::string sim, out, row;
  };
  const Case cases[] = {
      {"words, trailing garbage, empty-looking numbers: each triple dropped with one line",
       "A B 0.5x\nA B abc\nA B .\nA B -\nA B 1e\nA B 0x\nA B 0.25\n",
       "Error: invalid similarity value 0.5x in file s.txt\n"
       "Error: invalid similarity value abc in file s.txt\n"
       "Error: invalid similarity value . in file s.txt\n"
       "Error: invalid similarity value - in file s.txt\n"
       "Error: invalid similarity value 1e in file s.txt\n"
       "Error: invalid similarity value 0x in file s.txt\n",
       "1.000 1 2 0.5 0.250\t1 0.2 0.250"},
      {"the bad token is consumed: the next token starts a triple", "A B zz A B 0.75",
       "Error: invalid similarity value zz in file s.txt\n", "1.000 1 2 1.5 0.750\t1 0.8 0.750"},
      {"not a finite number: nan is dropped, the earlier value stays", "A B 0.5\nA B nan\n",
       "Error: invalid similarity value nan in file s.txt\n", "1.000 1 2 1.0 0.500\t1 0.5 0.500"},
      {"inf, -INFINITY, beyond the double range; hexadecimal and underflow are numbers",
       "A B inf\nA B -INFINITY\nA B +1e999\nA B -0x1p5000\nA B 1e-400\nA B 0x1p-2\n",
       "Error: invalid similarity value inf in file s.txt\n"
       "Error: invalid similarity value -INFINITY in file s.txt\n"
       "Error: invalid similarity value +1e999 in file s.txt\n"
       "Error: invalid similarity value -0x1p5000 in file s.txt\n",
       "1.000 1 2 0.5 0.250\t1 0.2 0.250"},
      {"truncated last triple: two tokens", "A B 0.25\nA B",
       "Error: incomplete triple at the end of file s.txt\n", "1.000 1 2 0.5 0.250\t1 0.2 0.250"},
      {"truncated last triple: one token", "A B 0.25\nA\n",
       "Error: incomplete triple at the end of file s.txt\n", "1.000 1 2 0.5 0.250\t1 0.2 0.250"},
      {"no known protein: every triple dropped silently", "Q R 0.9\nR Q 0.1\nQ Q 1\n", "",
       "1.000 1 2 0.0 0.000\t1 0.0 0.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.Write("c.txt", "C1 A B\n");
    d.Write("s.txt", c.sim);
    d.Write("ids.txt", "A\nB\n");
    RunResult r = RunCxeval(d.path(), GoArgs());
    std::string score = c.row.substr(c.row.rfind(' ') + 1);
    EXPECT_EQ(r.out, "#ids: 2\n" + c.out + "score: " + score + "\n");
    EXPECT_EQ(d.Read("out.txt"), "#Total complexes: 1\n" + c.row + "\n" + c.row + "\n");
  }
}

TEST(HostileInput, LocalizationFileOfAmbiguousFieldsOnly) {
  TempDir d;
  d.Write("c.txt", "C1 A B\nC2 B C\n");
  d.Write("l.txt", "A ambiguous\nB AMBIGUOUS,ambiguous\r\nC Ambiguous,,ambiguous\n");
  RunResult r = RunCxeval(d.path(), LocArgs());
  EXPECT_EQ(r.out, "#number of localizations: 0\nMaximal list length: 0\nMinimal list length: 0\n");
  EXPECT_EQ(d.Read("loc.ids"), "");
  EXPECT_EQ(d.Read("out.txt"),
            "#Total complexes: 2\n0.000 0 0 0 0\t" + Nan3() + " " + Nan3() + "\n");
}

// /dev/full takes the open and refuses every byte: the file is reported once,
// by name, the run goes on to its end and ends with status 1, and the other
// output is not kept.
TEST(WriteFailure, FullDiskIsReportedByName) {
  TempDir d;
  d.Write("c.txt", "C1 A B\n");
  d.Write("s.txt", "A B 0.5\n");
  d.Write("ids.txt", "A\n");
  d.Write("t.txt", "T,A,B\n");
  d.Write("l.txt", "A x\nB x\n");
  RunResult r = RunCxeval(d.path(), {"c.txt", "GO", "s.txt", "ids.txt", "0.5", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "#ids: 1\nError: cannot write file /dev/full\nscore: 0.500\n");
  r = RunCxeval(d.path(), {"c.txt", "iGO", "t.txt", "0.5", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "#GO terms: 1, #proteins annotated: 2\nError: cannot write file /dev/full\n"
            "#clusters: 1, #coherent clusters: 1\n");
  r = RunCxeval(d.path(), {"c.txt", "Huh-loc", "l.txt", "0.5", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "#number of localizations: 1\nMaximal list length: 2\nMinimal list length: 2\n"
            "Error: cannot write file /dev/full\n");

  // The side files, through links to the full device.
  std::remove((d / "cmplx-go.txt").c_str());
  std::remove((d / "loc.ids").c_str());
  ASSERT_EQ(symlink("/dev/full", (d / "cmplx-go.txt").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", (d / "loc.ids").c_str()), 0);
  r = RunCxeval(d.path(), IgoArgs());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "#GO terms: 1, #proteins annotated: 2\nError: cannot write file cmplx-go.txt\n"
            "#clusters: 1, #coherent clusters: 1\n");
  EXPECT_FALSE(d.Exists("out.txt"));
  r = RunCxeval(d.path(), LocArgs());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "#number of localizations: 1\nError: cannot write file loc.ids\n"
            "Maximal list length: 2\nMinimal list length: 2\n");
  EXPECT_FALSE(d.Exists("out.txt"));
}

// A directory opens but cannot be read, and /proc/self/mem fails its first
// read: each is handled exactly as a file that does not exist, never as an
// empty file and never with a hang. So is a pipe (a FIFO without writer here)
// given for a file that is read more than once: a second pass would find it
// drained, or wait forever for a writer.
TEST(UnreadableInput, DirectoryFailingReadOrPipeIsAMissingFile) {
  struct Method {
    std::vector<std::string> args;
    std::vector<size_t> inputs;      // positions of the input paths in args
    std::vector<size_t> multi_pass;  // those read more than once
  };
  const Method methods[] = {
      {GoArgs(), {0, 2, 3}, {0}},
      {IgoArgs(), {0, 2}, {0, 2}},
      {LocArgs(), {0, 2}, {0, 2}},
  };
  for (const Method& m : methods) {
    for (size_t pos : m.inputs) {
      std::vector<std::string> kinds = {"dir", "/proc/self/mem"};
      if (std::find(m.multi_pass.begin(), m.multi_pass.end(), pos) != m.multi_pass.end())
        kinds.push_back("fifo");
      for (const std::string& bad : kinds) {
        SCOPED_TRACE(m.args[1] + " input " + m.args[pos] + " as " + bad);
        auto run = [&](const std::string& path, std::string& side) {
          TempDir d;
          d.Write("c.txt", "C1 A B\nC2 B C\n");
          d.Write("s.txt", "A B 0.5\nB C 0.25\n");
          d.Write("ids.txt", "A\nB\n");
          d.Write("t.txt", "T,A,B\n");
          d.Write("l.txt", "A x\nB x\n");
          mkdir((d / "dir").c_str(), 0755);
          mkfifo((d / "fifo").c_str(), 0600);
          std::vector<std::string> args = m.args;
          args[pos] = path;
          RunResult r = RunWithPrefix("exec timeout 60", d.path(), args);
          EXPECT_EQ(r.status, 1);
          side = (d.Exists("out.txt") ? d.Read("out.txt") : "<none>") + "|" +
                 (d.Exists("cmplx-go.txt") ? d.Read("cmplx-go.txt") : "<none>") + "|" +
                 (d.Exists("loc.ids") ? d.Read("loc.ids") : "<none>");
          return Replace(r.out, path, "PATH");
        };
        std::string bad_files, missing_files;
        std::string bad_out = run(bad, bad_files);
        std::string missing_out = run("missing.txt", missing_files);
        EXPECT_NE(bad_out.find("Error: cannot open file PATH for read\n"), std::string::npos);
        EXPECT_EQ(bad_out, missing_out);
        EXPECT_EQ(bad_files, missing_files);
      }
    }
  }
}

// A file read once may come through a pipe.
TEST(UnreadableInput, PipeServesAFileReadOnce) {
  TempDir d;
  d.Write("c.txt", "C1 A B\n");
  d.Write("ids.txt", "A\n");
  ASSERT_EQ(mkfifo((d / "s.txt").c_str(), 0600), 0);
  std::thread writer([&] {
    int fd = -1;
    for (int i = 0; i < 30000 && fd < 0; ++i) {  // 30 s at most
      fd = open((d / "s.txt").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd < 0) return;
    ssize_t w = write(fd, "A B 0.5\n", 8);
    (void)w;
    close(fd);
  });
  RunResult r = RunWithPrefix("exec timeout 60", d.path(), GoArgs());
  writer.join();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "#ids: 1\nscore: 0.500\n");
}

// The matrix of 300,000 proteins (360 GB) cannot be had: one line, a clean
// end, status 1.
TEST(Memory, GoMatrixThatCannotBeAllocated) {
  TempDir d;
  std::string line = "C";
  for (int i = 0; i < 300000; ++i) line += " P" + std::to_string(i);
  d.Write("c.txt", line + "\n");
  d.Write("s.txt", "P0 P1 0.5\n");
  d.Write("ids.txt", "P0\n");
#ifdef CXEVAL_SANITIZED
  // The sanitizer's allocator reserves far more address space than any
  // ulimit would allow; asked to, it returns null for what it cannot map.
  const std::string prefix = "ASAN_OPTIONS=allocator_may_return_null=1 exec";
#else
  const std::string prefix = "ulimit -v 4000000; exec";
#endif
  // Kept sparse, the pairs that the complex can read fit; the dense matrix
  // of 300,000 proteins (360 GB) does not.
  RunResult r = RunWithPrefix(prefix, d.path(), GoArgs());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "#ids: 1\nscore: 0.000\n");
  const std::string kept = d.Read("out.txt");
  r = RunWithPrefix("export CXEVAL_GO_PAIRS=dense; " + prefix, d.path(), GoArgs());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "#ids: 1\nError: out of memory\n");
  EXPECT_EQ(d.Read("out.txt"), kept);  // the failed run leaves the earlier result
}

// Runs "GO" with the identifier list as a FIFO whose writer replaces the
// complex file by `second` once the run has opened the FIFO: between the
// first scan and the scoring pass.
RunResult RunReplacingComplexFile(TempDir& d, const std::string& second,
                                  const std::string& prefix = "exec") {
  d.Write("next.txt", second);
  EXPECT_EQ(mkfifo((d / "ids.txt").c_str(), 0600), 0);
  std::thread writer([&] {
    int fd = -1;
    for (int i = 0; i < 30000 && fd < 0; ++i) {  // 30 s at most
      fd = open((d / "ids.txt").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd < 0) return;
    rename((d / "next.txt").c_str(), (d / "c.txt").c_str());
    ssize_t w = write(fd, "A\n", 2);
    (void)w;
    close(fd);
  });
  RunResult r = RunWithPrefix(prefix, d.path(), GoArgs());
  writer.join();
  return r;
}

TEST(ChangingInput, ComplexFileReplacedBetweenPasses) {
  struct Case {
    const char* what;
    std::string second, out, rows, score;
  };
  const Case cases[] = {
      {"grows: longer lines, new names, more lines", "C1 A B C A B A B\nC2 B A\nC3 Z Y X\nC4 A B\n",
       "Error: cannot find protein C in the map\nError: cannot find protein Z in the map\n"
       "Error: cannot find protein Y in the map\nError: cannot find protein X in the map\n",
       "0.500 1 6 3.6 0.600\t15 9.0 0.600\n1.000 2 8 5.6 0.700\t16 10.0 0.625\n"
       "1.500 3 10 7.6 0.760\t17 11.0 0.647\n1.500 3 10 7.6 0.760\t17 11.0 0.647\n",
       "0.760"},
      {"shrinks to nothing", "", "", "0.000 0 0 0.0 " + Nan3() + "\t0 0.0 " + Nan3() + "\n",
       Nan3()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.Write("c.txt", "C1 A B\nC2 A\n");
    d.Write("s.txt", "A B 1\n");
    RunResult r = RunReplacingComplexFile(d, c.second);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "#ids: 1\n" + c.out + "score: " + c.score + "\n");
    EXPECT_EQ(d.Read("out.txt"), "#Total complexes: 2\n" + c.rows);
  }
}

// The scoring pass meets a damaged stream: the messages of every line read
// before it, those of the line it cuts short, then the failure, whatever the
// threads and however the lines are batched.
TEST(ChangingInput, ComplexFileDamagedBetweenPasses) {
  const std::string text = "C1 A Z B\nC2 B A\nC3 Y\nC4 B X A W";
  std::string gz = Gzip(text);
  gz.resize(gz.size() - 4);  // no length: truncated after the whole text
  for (const char* env : {"", "CXEVAL_THREADS=1 CXEVAL_SCORE_BATCH=1", "CXEVAL_THREADS=2",
                          "CXEVAL_THREADS=3 CXEVAL_SCORE_BATCH=2"}) {
    SCOPED_TRACE(env);
    TempDir d;
    d.Write("c.txt", "C1 A B\nC2 A\n");
    d.Write("s.txt", "A B 1\n");
    RunResult r =
        RunReplacingComplexFile(d, gz, *env ? "export " + std::string(env) + "; exec" : "exec");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "#ids: 1\nError: cannot find protein Z in the map\n"
              "Error: cannot find protein Y in the map\nError: cannot find protein X in the map\n"
              "Error: truncated gzip data in file c.txt\n");
    EXPECT_FALSE(d.Exists("out.txt"));
  }
}

}  // namespace
}  // namespace cxeval::test
