// The outputs of every program: a path that names an open descriptor is
// written through it, a dangling link leads to the file to create, a replaced
// file keeps its owner, a file-size limit fails the run like a full disk, and
// a thread that cannot be created leaves the work to fewer.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace cxeval::test {
namespace {

namespace fs = std::filesystem;

const std::string kEx = CXEVAL_EXAMPLES;

struct Program {
  const char* name;
  std::string binary;
  std::vector<std::string> args;  // "OUT" stands for the output
  // Where the output's bytes fall within standard output, when they share
  // it: after the lines up to this text (empty: first).
  std::string before;
};

// One run of each program on the examples; cxeval-plot draws the GO output
// that RunPrograms's directory holds as "go.txt".
std::vector<Program> Programs() {
  return {
      {"cxeval",
       CXEVAL_BINARY,
       {kEx + "/complexes_mcl.txt", "GO", kEx + "/gosim.txt", kEx + "/ids.txt", "0.1", "OUT"},
       "score:"},
      {"cxeval-match",
       CXEVAL_MATCH_BINARY,
       {"-o", "OUT", kEx + "/complexes_mcl.txt", kEx + "/reference_complexes.txt"},
       ""},
      {"cxeval-plot", CXEVAL_PLOT_BINARY, {"-o", "OUT", "go.txt"}, ""},
      {"cxeval-prepare",
       CXEVAL_PREPARE_BINARY,
       {"terms", "-g", kEx + "/go/go-subset.obo.gz", "-a", kEx + "/go/human-subset.gaf.gz", "-o",
        "OUT"},
       ""},
  };
}

std::vector<std::string> With(std::vector<std::string> args, const std::string& out) {
  for (std::string& a : args)
    if (a == "OUT") a = out;
  return args;
}

struct Outcome {
  std::string out, err;
  int status;
};

// Runs in `d` with `redirect` after the command ("3>>log"); standard error
// is captured.
Outcome RunIn(const TempDir& d, const Program& p, const std::string& out,
              const std::string& redirect = "", const std::string& prefix = "exec") {
  RunResult r = RunShell(CommandLine(d.path(), prefix, p.binary, With(p.args, out)) + " " +
                         redirect + " 2>" + ShellQuote(d / ".err"));
  Outcome run{r.out, d.Read(".err"), r.status};
  fs::remove(d / ".err");
  return run;
}

// A directory with go.txt for the plot.
void Prepare(const TempDir& d) {
  RunResult r = RunCxeval(d.path(), With(Programs()[0].args, "go.txt"));
  ASSERT_EQ(r.status, 0);
}

// Outputs too long to print when they differ.
testing::AssertionResult Same(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return testing::AssertionFailure()
         << got.size() << " bytes instead of " << want.size() << ", the first difference at byte "
         << at << ": \"" << got.substr(at, 40) << "\" instead of \"" << want.substr(at, 40) << "\"";
}

// The bytes and standard output of a run into a plain file.
struct Reference {
  std::string bytes, out;
};

Reference Make(const Program& p) {
  TempDir d;
  Prepare(d);
  Outcome r = RunIn(d, p, "ref.out");
  EXPECT_EQ(r.status, 0) << p.name << ": " << r.err;
  return {d.Read("ref.out"), r.out};
}

// -o /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N (or a link to one)
// where the descriptor is a file opened for appending: the bytes are appended
// through it, nothing is renamed over the file, nothing is left behind.
TEST(OpenDescriptor, WrittenThroughNeverRenamedOver) {
  struct Way {
    const char* path;
    const char* redirect;  // to log
    bool link;             // -o names a link to the path
  };
  const std::vector<Way> ways = {
      {"/dev/stdout", ">>log", false}, {"/dev/stderr", "2>>log", false},
      {"/dev/fd/3", "3>>log", false},  {"/proc/self/fd/3", "3>>log", false},
      {"/dev/fd/3", "3>>log", true},
  };
  for (const Program& p : Programs()) {
    Reference ref = Make(p);
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(p.name) + " -o " + w.path + (w.link ? " (by a link)" : ""));
      TempDir d;
      Prepare(d);
      d.Write("log", "keep me\n");
      std::string out = w.path;
      if (w.link) {
        ASSERT_EQ(symlink(w.path, (d / "out.lnk").c_str()), 0);
        out = "out.lnk";
      }
      auto before = Snapshot(d);
      const std::string redirect = w.redirect;
      RunResult r = RunShell(CommandLine(d.path(), "exec", p.binary, With(p.args, out)) + " " +
                             redirect + (redirect[0] == '2' ? "" : " 2>/dev/null"));
      EXPECT_EQ(r.status, 0);
      std::string log = d.Read("log");
      if (redirect == "3>>log") {
        EXPECT_TRUE(Same(log, "keep me\n" + ref.bytes));
      } else if (redirect == ">>log") {
        size_t at = p.before.empty() ? 0 : ref.out.find(p.before);
        EXPECT_TRUE(
            Same(log, "keep me\n" + ref.out.substr(0, at) + ref.bytes + ref.out.substr(at)));
      } else {  // standard error carries the messages too
        EXPECT_EQ(log.rfind("keep me\n", 0), 0u);
        EXPECT_TRUE(log.find(ref.bytes) != std::string::npos);
      }
      auto after = Snapshot(d);
      after.erase("log");
      before.erase("log");
      EXPECT_TRUE(after == before);
    }
  }
}

// A descriptor open for reading only is no output: the run is refused before
// its work, and the file stays as it was.
TEST(OpenDescriptor, ReadOnlyDescriptorIsRefused) {
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    TempDir d;
    Prepare(d);
    d.Write("log", "keep me\n");
    Outcome r = RunIn(d, p, "/dev/fd/3", "3<log");
    EXPECT_EQ(r.status, 1);
    // cxeval prints its messages on standard output.
    EXPECT_NE((r.err + r.out).find("Error: cannot open file /dev/fd/3 for write\n"),
              std::string::npos);
    EXPECT_EQ(d.Read("log"), "keep me\n");
  }
}

// A dangling link as the output: the file it names is created and the link
// stays, also at the end of a chain of links; a link into a directory that
// does not exist fails the run and stays.
TEST(Links, DanglingLinkLeadsToTheFileToCreate) {
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    Reference ref = Make(p);
    TempDir d;
    Prepare(d);
    fs::create_directory(d / "sub");
    ASSERT_EQ(symlink("sub/new.txt", (d / "one").c_str()), 0);
    ASSERT_EQ(symlink("one", (d / "two").c_str()), 0);
    ASSERT_EQ(symlink((d / "none/x.txt").c_str(), (d / "nowhere").c_str()), 0);
    Outcome r = RunIn(d, p, "two");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::read_symlink(d / "two"), "one");
    EXPECT_EQ(fs::read_symlink(d / "one"), "sub/new.txt");
    EXPECT_TRUE(Same(d.Read("sub/new.txt"), ref.bytes));
    auto before = Snapshot(d);
    r = RunIn(d, p, "nowhere");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.err + r.out).find("Error: cannot open file nowhere for write\n"),
              std::string::npos);
    EXPECT_TRUE(Snapshot(d) == before);
  }
}

// A file replaced by root keeps its owner and group as well as its mode,
// setgid bit included.
TEST(Replaced, KeepsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    Reference ref = Make(p);
    TempDir d;
    Prepare(d);
    d.Write("out.txt", "previous\n");
    ASSERT_EQ(chown((d / "out.txt").c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod((d / "out.txt").c_str(), 02604), 0);  // setgid kept too
    Outcome r = RunIn(d, p, "out.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Same(d.Read("out.txt"), ref.bytes));
    struct stat st;
    ASSERT_EQ(stat((d / "out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(st.st_mode & 07777, 02604u);
  }
}

// Beyond the file-size limit (ulimit -f) a write fails as on a full disk:
// one "Error: " line, status 1, the previous file kept, no temporary left.
TEST(FileSizeLimit, FailsLikeAFullDisk) {
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    TempDir d;
    Prepare(d);
    d.Write("out.txt", "previous\n");
    auto before = Snapshot(d);
    // 1 KB: every output here is larger.
    Outcome r = RunIn(d, p, "out.txt", "", "ulimit -f 1; exec");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.err + r.out).find("Error: cannot write file out.txt\n"), std::string::npos)
        << r.err << r.out;
    EXPECT_TRUE(Snapshot(d) == before);
  }
}

// More threads asked for than the system gives (ulimit -u, as an ordinary
// user): the pairs are made by those it gives, the same bytes as one thread.
TEST(Threads, FewerThanAskedForMakeTheSameFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as an ordinary user";
  // A checkout in a private directory (mktemp -d) is out of that user's reach.
  const std::string reach = "setpriv --reuid=65534 --regid=65534 --clear-groups test -x " +
                            ShellQuote(CXEVAL_PREPARE_BINARY) + " -a -r " +
                            ShellQuote(kEx + "/go/human-subset.gaf.gz");
  if (std::system(reach.c_str()) != 0)
    GTEST_SKIP() << "an ordinary user cannot reach the build or the examples here";
  TempDir d;
  ASSERT_EQ(chmod(d.path().c_str(), 0777), 0);
  Program p{
      "cxeval-prepare",
      CXEVAL_PREPARE_BINARY,
      {"similarity", "-g", kEx + "/go/go-subset.obo.gz", "-a", kEx + "/go/human-subset.gaf.gz",
       "--pairs-from", kEx + "/complexes_mcl.txt", "-t", "1", "-o", "OUT"},
      ""};
  Outcome one = RunIn(d, p, "one.txt");
  ASSERT_EQ(one.status, 0) << one.err;
  p.args[p.args.size() - 3] = "60";
  // A user of no other process, whose threads count against the limit.
  Outcome many = RunIn(d, p, "many.txt", "",
                       "exec setpriv --reuid=65534 --regid=65534 --clear-groups bash -c "
                       "'ulimit -u 4 && exec \"$0\" \"$@\"'");
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_TRUE(Same(d.Read("many.txt"), d.Read("one.txt")));
}

// A thread that cannot be started (its stack does not fit under ulimit -v)
// leaves the work to those that could be, down to the calling thread alone:
// status 0, the same bytes as one thread, no temporary left. A stack limit
// of 1 GiB lets no helper start; 200 MiB lets a few.
TEST(Threads, StartFailureLeavesTheWorkToFewer) {
#ifdef CXEVAL_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator does not keep to ulimit";
#else
  struct Case {
    const char* name;
    std::string binary;
    std::vector<std::string> args;   // THREADS stands for the thread count
    std::vector<std::string> files;  // the outputs compared (OUT/...)
  };
  const std::string gz = kEx + "/go/";
  const std::vector<Case> cases = {
      {"cxeval",
       CXEVAL_BINARY,
       {kEx + "/complexes_mcl.txt", "GO", kEx + "/gosim.txt", kEx + "/ids.txt", "0.1", "OUT"},
       {"OUT"}},
      {"cxeval-match",
       CXEVAL_MATCH_BINARY,
       {"-t", "THREADS", "-o", "OUT", "-r", kEx + "/reference_complexes.txt",
        kEx + "/complexes_mcl.txt", kEx + "/complexes_noisy.txt"},
       {"OUT"}},
      {"cxeval-prepare similarity",
       CXEVAL_PREPARE_BINARY,
       {"similarity", "-t", "THREADS", "-g", gz + "go-subset.obo.gz", "-a",
        gz + "human-subset.gaf.gz", "--pairs-from", kEx + "/complexes_mcl.txt", "-o", "OUT"},
       {"OUT"}},
      {"cxeval-report",
       CXEVAL_REPORT_BINARY,
       {"-t", "THREADS", "--similarity", kEx + "/gosim.txt", "--terms", kEx + "/terms.txt",
        "--locations", kEx + "/loc.txt", "-r", kEx + "/reference_complexes.txt", "--random", "10",
        "-o", "OUT", kEx + "/complexes_mcl.txt", kEx + "/complexes_noisy.txt"},
       {"OUT/summary.tsv", "OUT/complexes.tsv"}},
  };
  for (const Case& c : cases) {
    auto run = [&](const std::string& threads, const std::string& limits, const std::string& out) {
      std::vector<std::string> args = c.args;
      for (std::string& a : args) {
        if (a == "THREADS") a = threads;
        if (a == "OUT") a = out;
      }
      TempDir d;
      RunResult r = RunShell(
          CommandLine(d.path(), limits + " CXEVAL_THREADS=" + threads + " exec", c.binary, args) +
          " 2>&1");
      std::vector<std::string> bytes{r.out};
      for (std::string f : c.files) {
        f.replace(0, 3, out);
        bytes.push_back(d.Read(f));
      }
      std::vector<std::string> left;
      for (const auto& e : fs::directory_iterator(d.path())) left.push_back(e.path().filename());
      EXPECT_EQ(left.size(), 1u) << left.size();  // the output alone
      EXPECT_EQ(r.status, 0) << r.out;
      return bytes;
    };
    const auto one = run("1", "", "one");
    for (const char* limits :
         {"ulimit -s 1048576; ulimit -v 900000;", "ulimit -s 204800; ulimit -v 900000;"}) {
      SCOPED_TRACE(std::string(c.name) + " " + limits);
      auto many = run("8", limits, "one");
      ASSERT_EQ(many.size(), one.size());
      for (size_t k = 0; k < one.size(); ++k) EXPECT_TRUE(Same(many[k], one[k])) << k;
    }
  }
#endif
}

// Without -t (or CXEVAL_THREADS) every program runs on the cores this
// process may run on: helper threads on two cores, none on one (taskset).
TEST(Threads, DefaultIsTheCoresThisProcessMayRunOn) {
#ifdef CXEVAL_SANITIZED
  GTEST_SKIP() << "LeakSanitizer does not run under ptrace (strace)";
#endif
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  if (std::system("taskset -c 0,1 true 2>/dev/null") != 0) GTEST_SKIP() << "fewer than 2 cores";
  const std::string gz = kEx + "/go/";
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {CXEVAL_BINARY,
       {kEx + "/complexes_mcl.txt", "GO", kEx + "/gosim.txt", kEx + "/ids.txt", "0.1", "out"}},
      {CXEVAL_MATCH_BINARY,
       {"-o", "out", "-r", kEx + "/reference_complexes.txt", kEx + "/complexes_mcl.txt",
        kEx + "/complexes_noisy.txt"}},
      {CXEVAL_PREPARE_BINARY,
       {"similarity", "-g", gz + "go-subset.obo.gz", "-a", gz + "human-subset.gaf.gz",
        "--pairs-from", kEx + "/complexes_mcl.txt", "-o", "out"}},
      {CXEVAL_REPORT_BINARY,
       {"--similarity", kEx + "/gosim.txt", "--random", "10", "-o", "out",
        kEx + "/complexes_mcl.txt"}},
  };
  for (const auto& [binary, args] : runs) {
    for (const char* cores : {"0,1", "0"}) {
      SCOPED_TRACE(binary + " on cores " + cores);
      TempDir d;
      RunResult r = RunShell(CommandLine(d.path(),
                                         std::string("unset CXEVAL_THREADS; exec taskset -c ") +
                                             cores + " strace -f -qq -e trace=clone,clone3 -o log",
                                         binary, args) +
                             " >/dev/null 2>&1");
      ASSERT_EQ(r.status, 0);
      size_t threads = 0;
      std::istringstream log(d.Read("log"));
      for (std::string line; std::getline(log, line);)
        threads += line.find("CLONE_THREAD") != std::string::npos;
      if (cores[1]) {
        EXPECT_GE(threads, 1u);
      } else {
        EXPECT_EQ(threads, 0u);
      }
    }
  }
}

// -h, --help and --version alike in every program: the text on standard
// output with status 0, or status 1 and one "Error: " line when standard
// output cannot be written. An unknown option is one "Error: " line that
// points to --help, status 2.
TEST(CommandLine, HelpVersionAndUnknownOptionAlike) {
  struct Command {
    std::string binary;
    std::vector<std::string> words;  // the program's words before the option
    std::string name;                // as the pointer to --help names it
    std::string help;                // the help text's start
  };
  const std::vector<Command> commands = {
      {CXEVAL_BINARY, {}, "cxeval", "Usage:\n"},
      {CXEVAL_MATCH_BINARY, {}, "cxeval-match", "Usage: cxeval-match "},
      {CXEVAL_PLOT_BINARY, {}, "cxeval-plot", "Usage: cxeval-plot "},
      {CXEVAL_REPORT_BINARY, {}, "cxeval-report", "Usage: cxeval-report "},
      {CXEVAL_PREPARE_BINARY, {}, "cxeval-prepare", "Usage: cxeval-prepare SUBCOMMAND"},
      {CXEVAL_PREPARE_BINARY,
       {"similarity"},
       "cxeval-prepare similarity",
       "Usage: cxeval-prepare similarity "},
      {CXEVAL_PREPARE_BINARY, {"terms"}, "cxeval-prepare terms", "Usage: cxeval-prepare terms "},
      {CXEVAL_PREPARE_BINARY,
       {"locations"},
       "cxeval-prepare locations",
       "Usage: cxeval-prepare locations "},
      {CXEVAL_PREPARE_BINARY,
       {"complexes"},
       "cxeval-prepare complexes",
       "Usage: cxeval-prepare complexes "},
  };
  TempDir d;
  for (const Command& c : commands) {
    for (const std::string option : {"-h", "--help", "--version"}) {
      SCOPED_TRACE(c.name + " " + option);
      std::vector<std::string> args = c.words;
      args.push_back(option);
      const std::string cmd = CommandLine(d.path(), "exec", c.binary, args);
      RunResult r = RunShell(cmd + " 2>" + ShellQuote(d / "err"));
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(d.Read("err"), "");
      if (option == "--version") {
        std::string first = c.name.substr(0, c.name.find(' '));
        EXPECT_EQ(r.out, first + " 1.0.0\n");
      } else {
        EXPECT_EQ(r.out.rfind(c.help, 0), 0u) << r.out;
      }
      r = RunShell(cmd + " >/dev/full 2>" + ShellQuote(d / "err"));
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(d.Read("err"), "Error: cannot write standard output\n");
    }
    if (c.name == "cxeval") continue;  // positional: an option is a file name
    SCOPED_TRACE(c.name + " --bogus");
    std::vector<std::string> args = c.words;
    args.insert(args.end(), {"--bogus", "x", "y"});
    RunResult r =
        RunShell(CommandLine(d.path(), "exec", c.binary, args) + " 2>" + ShellQuote(d / "err"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    std::string want = "Error: unknown option --bogus (see " + c.name + " --help)\n";
    if (c.name == "cxeval-prepare")
      want = "Error: unknown subcommand --bogus (see cxeval-prepare --help)\n";
    EXPECT_EQ(d.Read("err"), want);
  }
  // cxeval answers only alone: with more arguments -h is a complex file.
  RunResult r = RunCxeval(d.path(), {"-h", "GO", "s.txt", "ids.txt", "0.5", "o.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("Error: cannot open file -h for read\n", 0), 0u) << r.out;
}

}  // namespace
}  // namespace cxeval::test
