// Outputs appear whole or not at all: an output that is an input is refused
// before anything is touched, a failed or signalled run leaves every file as
// it was, and the exit status tells how the run ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gzip.h"
#include "harness.h"

namespace cxeval::test {
namespace {

namespace fs = std::filesystem;

// Three proteins in two complexes; each of A, B and C also occurs in the similarity, term and
// localization texts below, so every method has something to score.
const char kCmplx[] = "C1 A B C\nC2 B C\n";
const char kSim[] = "A B 0.5\nB C 0.25\n";
const char kTerms[] = "T1,A,B\nT2,B,C\n";
const char kLoc[] = "A x\nB x,y\nC y\n";

// The argument lists of the tests rely on these names: c.txt for complexes, s.txt and ids.txt for
// GO, t.txt for iGO and l.txt for Huh-loc.
void WriteInputs(const TempDir& d) {
  d.Write("c.txt", kCmplx);
  d.Write("s.txt", kSim);
  d.Write("ids.txt", "A\nB\n");
  d.Write("t.txt", kTerms);
  d.Write("l.txt", kLoc);
}

// Besides output_file, iGO writes cmplx-go.txt and Huh-loc writes loc.ids into the working
// directory. These side files are not on the command line, yet they can clash with an input or
// with output_file just the same.
TEST(SameFile, ClashesAreRefusedTouchingNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;  // "ABS/" stands for the directory
  };
  // The messages quote the paths as they were typed, not as resolved, and the loop adds the common
  // beginning and end. Two outputs that clash are worded "output files", an output and an input
  // "output file ... and input file".
  const std::vector<Case> cases = {
      {"complex file named like the detail file",
       {"cmplx-go.txt", "iGO", "t.txt", "0.5", "out.txt"},
       "output file cmplx-go.txt and input file cmplx-go.txt"},
      {"complex file named like the location index",
       {"loc.ids", "Huh-loc", "l.txt", "0.5", "out.txt"},
       "output file loc.ids and input file loc.ids"},
      {"output_file is the similarity file",
       {"c.txt", "GO", "s.txt", "ids.txt", "0.1", "s.txt"},
       "output file s.txt and input file s.txt"},
      {"... through an absolute path",
       {"c.txt", "GO", "s.txt", "ids.txt", "0.1", "ABS/s.txt"},
       "output file ABS/s.txt and input file s.txt"},
      {"... through a hard link",
       {"c.txt", "GO", "s.txt", "ids.txt", "0.1", "hard.txt"},
       "output file hard.txt and input file s.txt"},
      {"... through a symbolic link",
       {"c.txt", "GO", "s.txt", "ids.txt", "0.1", "sym.txt"},
       "output file sym.txt and input file s.txt"},
      {"output_file is the identifier list",
       {"c.txt", "GO", "s.txt", "ids.txt", "0.1", "ids.txt"},
       "output file ids.txt and input file ids.txt"},
      {"output_file is the complex file",
       {"c.txt", "iGO", "t.txt", "0.5", "./c.txt"},
       "output file ./c.txt and input file c.txt"},
      {"output_file is the localization file",
       {"c.txt", "Huh-loc", "l.txt", "0.5", "l.txt"},
       "output file l.txt and input file l.txt"},
      {"output_file is the detail file, which does not exist yet",
       {"c.txt", "iGO", "t.txt", "0.5", "sub/../cmplx-go.txt"},
       "output files sub/../cmplx-go.txt and cmplx-go.txt"},
      {"output_file is the location index, which exists",
       {"c.txt", "Huh-loc", "l.txt", "0.5", "loc.ids"},
       "output files loc.ids and loc.ids"},
      {"neither exists: the resolved paths are compared",
       {"c.txt", "GO", "new.txt", "ids.txt", "0.1", "sub/../new.txt"},
       "output file sub/../new.txt and input file new.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    WriteInputs(d);
    // Both side files exist with valid complexes, so in the first two cases they could serve as
    // input and only the clash can stop the run.
    d.Write("cmplx-go.txt", kCmplx);
    d.Write("loc.ids", kCmplx);
    // A hard link has a path of its own that resolves to nothing else, so comparing resolved paths
    // cannot find this clash; the identity of the file has to be compared.
    ASSERT_EQ(link((d / "s.txt").c_str(), (d / "hard.txt").c_str()), 0);
    ASSERT_EQ(symlink("s.txt", (d / "sym.txt").c_str()), 0);
    // The directory must exist for a path such as sub/../new.txt to resolve.
    fs::create_directory(d / "sub");
    // This makes the detail file really absent for the case that says so; it also applies to the
    // ./c.txt case, where it makes no difference.
    if (c.args[1] == "iGO" && c.args[0] == "c.txt") fs::remove(d / "cmplx-go.txt");
    std::vector<std::string> args = c.args;
    std::string message = "Error: " + c.message + " are the same file\n";
    // Both strings are changed in place through the pointers. Three characters are replaced, so
    // the slash stays: ABS/s.txt becomes the directory followed by /s.txt.
    for (std::string* s : {&args.back(), &message})
      for (size_t at; (at = s->find("ABS/")) != std::string::npos;) s->replace(at, 3, d.path());
    // Comparing the whole directory before and after also catches a file that was newly created or
    // removed, not just a changed one.
    auto before = Snapshot(d);
    RunResult r = RunCxeval(d.path(), args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, message);
    EXPECT_EQ(Snapshot(d), before);
  }
}

// Character devices are no files to protect: /dev/null may be read and written.
TEST(SameFile, DeviceIsNoClash) {
  TempDir d;
  WriteInputs(d);
  // Reading /dev/null gives an empty identifier list, hence "#ids: 0", and the same path as output
  // must not count as a clash.
  RunResult r = RunCxeval(d.path(), {"c.txt", "GO", "s.txt", "/dev/null", "0.1", "/dev/null"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "#ids: 0\nscore: 0.250\n");
}

const char kPrevious[] = "previous result\n";

// The main output and both side files get earlier content, so a failed run of any method has
// something to lose.
void WritePrevious(const TempDir& d) {
  d.Write("out.txt", kPrevious);
  d.Write("cmplx-go.txt", "previous detail\n");
  d.Write("loc.ids", "previous index\n");
}

// A run that fails, early or at its end, leaves the earlier outputs as they
// were and no temporary file.
TEST(AllOrNothing, FailedRunLeavesThePreviousResult) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  // The failures come at different stages. A wrong path fails on opening, the damaged gzip file
  // while it is read, and /dev/full can be opened but refuses data, so that run fails on writing
  // and must still leave loc.ids alone.
  const std::vector<Case> cases = {
      {"mistyped similarity path", {"c.txt", "GO", "typo.txt", "ids.txt", "0.1", "out.txt"}},
      {"missing identifier list: the run goes to its end",
       {"c.txt", "GO", "s.txt", "typo.txt", "0.1", "out.txt"}},
      {"missing localization file", {"c.txt", "Huh-loc", "typo.txt", "0.5", "out.txt"}},
      {"damaged gzip term file", {"c.txt", "iGO", "bad.gz", "0.5", "out.txt"}},
      {"the detail file's name is taken by a directory",
       {"c.txt", "iGO", "t.txt", "0.5", "sub/out.txt"}},
      {"a side file that cannot be written", {"c.txt", "Huh-loc", "l.txt", "0.5", "/dev/full"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    WriteInputs(d);
    WritePrevious(d);
    // A gzip file ends in 8 bytes of checksum and length. Cutting 10 removes these and 2 bytes of
    // the compressed data, so the start of the file is still good and the damage shows up late.
    std::string gz = Gzip(std::string(kTerms) + std::string(5000, 'x'));
    d.Write("bad.gz", gz.substr(0, gz.size() - 10));
    fs::create_directory(d / "sub");
    d.Write("sub/out.txt", kPrevious);
    // In this case the side file is the one that cannot be replaced, and sub/out.txt must then
    // keep its content too. The regular file goes first, as a directory cannot be created over it.
    if (c.args[4] == "sub/out.txt") {
      fs::remove(d / "cmplx-go.txt");
      fs::create_directory(d / "cmplx-go.txt");
    }
    auto before = Snapshot(d);
    RunResult r = RunCxeval(d.path(), c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Error: "), std::string::npos);
    EXPECT_EQ(Snapshot(d), before);
  }
}

// SIGINT, SIGTERM or SIGHUP while the similarities are read (from a FIFO that
// never ends): the temporary output is removed and the process ends by the
// signal, the previous result untouched.
TEST(AllOrNothing, SignalledRunLeavesThePreviousResult) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir d;
    WriteInputs(d);
    WritePrevious(d);
    // The similarity file becomes a FIFO, on which the run waits for more data as long as a writer
    // holds it open. That keeps the run in the middle of its work until the signal arrives.
    fs::remove(d / "s.txt");
    ASSERT_EQ(mkfifo((d / "s.txt").c_str(), 0600), 0);
    auto before = Snapshot(d);
    // The process is started by hand because the test needs its process id to send the signal.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // An ignored signal stays ignored across exec, for example SIGHUP under nohup, and the run
      // would then not react as expected.
      for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
      int null = open("/dev/null", O_WRONLY);
      // The child leaves with _exit so that it does not run the exit handlers or flush the
      // buffered output it shares with the test process. A code of 126 or 127 later fails the
      // WIFSIGNALED check.
      if (chdir(d.path().c_str()) != 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(126);
      execl(CXEVAL_BINARY, CXEVAL_BINARY, "c.txt", "GO", "s.txt", "ids.txt", "0.1", "out.txt",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Opening the FIFO for writing succeeds once the run reads it: by then it
    // has begun its output.
    int fd = -1;
    for (int i = 0; i < 30000 && fd < 0; ++i) {  // 30 s at most
      // With O_NONBLOCK, opening for writing fails at once while nobody reads. A blocking open
      // would hang the test if the child had died before reaching the FIFO.
      fd = open((d / "s.txt").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "A B 0.5\n", 8), 8);
    EXPECT_EQ(Snapshot(d).size(), before.size() + 1);  // the temporary
    kill(pid, sig);
    int status = 0;
    // The descriptor is closed only after the wait. Closing it earlier would end the input, and
    // the run could finish normally before the signal takes effect.
    waitpid(pid, &status, 0);
    close(fd);
    // The run has to end by the signal itself and not by an exit status, so that a calling shell
    // sees the interruption.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(Snapshot(d), before);
  }
}

// A replaced output keeps its mode, and a link to it stays a link.
TEST(AllOrNothing, ReplacedOutputKeepsItsModeAndLinks) {
  TempDir d;
  WriteInputs(d);
  fs::create_directory(d / "real");
  d.Write("real/out.txt", kPrevious);
  // 0640 is set explicitly because it differs from what a newly created file gets under the common
  // umask 022, namely 0644.
  ASSERT_EQ(chmod((d / "real/out.txt").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real/out.txt", (d / "link.txt").c_str()), 0);
  RunResult r = RunCxeval(d.path(), {"c.txt", "GO", "s.txt", "ids.txt", "0.1", "link.txt"});
  EXPECT_EQ(r.status, 0);
  // Renaming a new file over link.txt itself would turn the link into a regular file; the
  // replacement has to happen at the link's target.
  EXPECT_TRUE(fs::is_symlink(d / "link.txt"));
  EXPECT_EQ(d.Read("real/out.txt").substr(0, 20), "#Total complexes: 2\n");
  struct stat st;
  ASSERT_EQ(stat((d / "real/out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The umask can be read only by setting it, so it is put back at once and the next run inherits
  // the original value.
  mode_t mask = umask(0);
  umask(mask);
  r = RunCxeval(d.path(), {"c.txt", "iGO", "t.txt", "0.5", "new.txt"});
  ASSERT_EQ(stat((d / "new.txt").c_str(), &st), 0);
  // A file that did not exist before gets the usual creation mode, 0666 less the umask, even if it
  // was first written under a temporary name with tighter permissions.
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// Two runs writing the same files in one directory each leave whole files.
TEST(AllOrNothing, ConcurrentRunsLeaveWholeFiles) {
  // Twenty copies of the example complexes make both runs longer, so that they are more likely to
  // overlap.
  std::string mcl, noisy;
  for (int i = 0; i < 20; ++i) {
    mcl += TempDir::ReadFile(std::string(CXEVAL_EXAMPLES) + "/complexes_mcl.txt");
    noisy += TempDir::ReadFile(std::string(CXEVAL_EXAMPLES) + "/complexes_noisy.txt");
  }
  const std::string terms = std::string(CXEVAL_EXAMPLES) + "/terms.txt";
  // The results of each input run alone, by complex file name and then by output name; the
  // concurrent run is measured against them.
  std::map<std::string, std::map<std::string, std::string>> alone;
  for (const auto& [name, cmplx] : {std::pair{"a.txt", mcl}, std::pair{"b.txt", noisy}}) {
    TempDir d;
    d.Write(name, cmplx);
    ASSERT_EQ(RunCxeval(d.path(), {name, "iGO", terms, "0.1", "out.txt"}).status, 0);
    alone[name] = {{"out.txt", d.Read("out.txt")}, {"cmplx-go.txt", d.Read("cmplx-go.txt")}};
  }
  TempDir d;
  d.Write("a.txt", mcl);
  d.Write("b.txt", noisy);
  std::string run_a =
      CommandLine(d.path(), "", CXEVAL_BINARY, {"a.txt", "iGO", terms, "0.1", "out.txt"});
  std::string run_b =
      CommandLine(d.path(), "", CXEVAL_BINARY, {"b.txt", "iGO", terms, "0.1", "out.txt"});
  // Both runs go into the background, and wait holds the shell until they have ended, so the
  // snapshot sees their final state.
  RunResult r = RunShell("(" + run_a + " >/dev/null & " + run_b + " >/dev/null & wait)");
  EXPECT_EQ(r.status, 0);
  auto after = Snapshot(d);
  EXPECT_EQ(after.size(), 4u);  // the inputs and the two outputs: no temporary
  for (const char* f : {"out.txt", "cmplx-go.txt"}) {
    // Either run may be the last to replace a file, so each output may come from either one, but
    // it must match one of them completely.
    EXPECT_TRUE(after[f] == alone["a.txt"][f] || after[f] == alone["b.txt"][f]) << f;
  }
}

// A tab-separated complex file scores exactly like its space-separated twin.
TEST(TabSeparated, ScoresLikeItsSpaceSeparatedTwin) {
  const std::string ex = CXEVAL_EXAMPLES;
  const std::string spaces = TempDir::ReadFile(ex + "/complexes_mcl.txt");
  std::string tabs = spaces, mixed = spaces;
  // Blanks are replaced one for one, so all three texts have the same length. The mixed text gets
  // a tab only where the position is divisible by 3, leaving both separators in one file.
  for (size_t i = 0; i < spaces.size(); ++i) {
    if (spaces[i] != ' ') continue;
    tabs[i] = '\t';
    if (i % 3 == 0) mixed[i] = '\t';
  }
  const std::vector<std::vector<std::string>> runs = {
      {"c.txt", "GO", ex + "/gosim.txt", ex + "/ids.txt", "0.1", "out.txt"},
      {"c.txt", "iGO", ex + "/terms.txt", "0.1", "out.txt"},
      {"c.txt", "Huh-loc", ex + "/loc.txt", "0.1", "out.txt"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[1]);
    TempDir twin;
    twin.Write("c.txt", spaces);
    RunResult want = RunCxeval(twin.path(), args);
    ASSERT_EQ(want.status, 0);
    for (const std::string& text : {tabs, mixed}) {
      TempDir d;
      d.Write("c.txt", text);
      RunResult r = RunCxeval(d.path(), args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, want.out);
      auto got = Snapshot(d), expected = Snapshot(twin);
      // The input differs between the twins by design; all other files, side files included, must
      // be equal.
      got.erase("c.txt");
      expected.erase("c.txt");
      EXPECT_EQ(got, expected);
    }
  }
}

// One run of each way a run can end, and its exit status.
TEST(ExitStatus, EveryClass) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
  };
  // Status 0 covers data that is merely reported on, 2 a command line that cannot be understood,
  // and 1 a run that failed on its files. Method names are case-sensitive, so go is unknown.
  const std::vector<Case> cases = {
      {"done, with messages about the data", {"c.txt", "GO", "bad.txt", "ids.txt", "0.1", "o"}, 0},
      {"usage text", {"c.txt", "GO", "s.txt", "ids.txt", "0.1"}, 2},
      {"unknown method", {"c.txt", "go", "s.txt", "0.1", "o"}, 2},
      {"input cannot be opened", {"none.txt", "iGO", "t.txt", "0.1", "o"}, 1},
      {"output cannot be opened", {"c.txt", "iGO", "t.txt", "0.1", "none/o"}, 1},
      {"output cannot be written", {"c.txt", "iGO", "t.txt", "0.1", "/dev/full"}, 1},
      {"damaged compressed input", {"c.txt", "Huh-loc", "bad.gz", "0.1", "o"}, 1},
      {"output is an input", {"c.txt", "Huh-loc", "l.txt", "0.1", "c.txt"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    WriteInputs(d);
    // One line with a value that is no number, one good line, and one for two proteins that are in
    // no complex: the run reports and still succeeds.
    d.Write("bad.txt", "A B x\nB C 0.5\nQ R 1\n");
    // A gzip header takes at least 10 bytes, so 12 bytes still look like gzip but hold hardly any
    // data.
    d.Write("bad.gz", Gzip(kLoc).substr(0, 12));
    RunResult r = RunCxeval(d.path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    // The file o may exist exactly when the run succeeded; the cases that write elsewhere must not
    // create it either.
    EXPECT_EQ(d.Exists("o"), c.status == 0);
  }
  // Standard output that cannot be written: the run fails and keeps nothing.
  TempDir d;
  WriteInputs(d);
  // The shell prints the exit status, as standard output of the program itself goes to /dev/full.
  // The error can then be seen only on standard error, which is kept in err.txt.
  RunResult r = RunShell(
      CommandLine(d.path(), "", CXEVAL_BINARY, {"c.txt", "GO", "s.txt", "ids.txt", "0.1", "o"}) +
      " >/dev/full 2>err.txt; echo $?");
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(d.Read("err.txt"),
            "GO: 3 of 3 complex proteins have a similarity triple in file s.txt\n"
            "Error: cannot write standard output\n");
  EXPECT_FALSE(d.Exists("o"));
}

}  // namespace
}  // namespace cxeval::test
