// Outputs of several megabytes, which are written by a thread beside the
// scoring: their bytes come in order, a write that fails on that thread is
// reported once and fails the run, and a reader that goes away ends the run as
// SIGPIPE would end it on the main thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace cxeval::test {
namespace {

namespace fs = std::filesystem;

constexpr int kCopies = 20;  // about 5 MB of detail file

const std::string kTerms = std::string(CXEVAL_EXAMPLES) + "/terms.txt";

std::string Repeat(const std::string& s, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += s;
  return all;
}

std::string Complexes() {
  return TempDir::ReadFile(std::string(CXEVAL_EXAMPLES) + "/complexes_mcl.txt");
}

std::set<std::string> Names(const TempDir& d) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(d.path())) names.insert(e.path().filename());
  return names;
}

// Each complex has its own block in the detail file, so the file of many
// copies of a complex file is as many copies of the file of one.
TEST(LargeOutput, BytesComeInOrder) {
  TempDir one;
  one.Write("c.txt", Complexes());
  ASSERT_EQ(RunCxeval(one.path(), {"c.txt", "iGO", kTerms, "0.1", "out.txt"}).status, 0);
  TempDir many;
  many.Write("c.txt", Repeat(Complexes(), kCopies));
  RunResult r = RunCxeval(many.path(), {"c.txt", "iGO", kTerms, "0.1", "out.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "#GO terms: 5045, #proteins annotated: 1418\n#clusters: 3000, #coherent "
            "clusters: 3000\n");
  const std::string detail = many.Read("cmplx-go.txt");
  ASSERT_GT(detail.size(), size_t{4} << 20);
  EXPECT_TRUE(detail == Repeat(one.Read("cmplx-go.txt"), kCopies));
}

// The detail file fails at its first byte (a full device) or after two
// megabytes (a file size limit, its signal ignored): one message, status 1,
// and the earlier outputs stay as they were, with no temporary left.
TEST(LargeOutput, WriteFailureIsReportedOnce) {
  struct Case {
    const char* what;
    const char* prefix;
    bool full_device;
  };
  const std::vector<Case> cases = {
      {"a full device", "exec", true},
      {"a file size limit", "trap '' XFSZ; ulimit -f 4096; exec", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.Write("c.txt", Repeat(Complexes(), kCopies));
    d.Write("out.txt", "previous result\n");
    if (c.full_device) {
      ASSERT_EQ(symlink("/dev/full", (d / "cmplx-go.txt").c_str()), 0);
    } else {
      d.Write("cmplx-go.txt", "previous detail\n");
    }
    RunResult r = RunShell(
        CommandLine(d.path(), c.prefix, CXEVAL_BINARY, {"c.txt", "iGO", kTerms, "0.1", "out.txt"}) +
        " 2>/dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "#GO terms: 5045, #proteins annotated: 1418\nError: cannot write file cmplx-go.txt\n"
              "#clusters: 3000, #coherent clusters: 3000\n");
    EXPECT_EQ(d.Read("out.txt"), "previous result\n");
    if (!c.full_device) {
      EXPECT_EQ(d.Read("cmplx-go.txt"), "previous detail\n");
    }
    EXPECT_EQ(Names(d), (std::set<std::string>{"c.txt", "cmplx-go.txt", "out.txt"}));
  }
}

// The detail file is a FIFO whose reader stops after 64 KiB: the run ends by
// SIGPIPE and its summary output is not kept.
TEST(LargeOutput, ReaderThatGoesAwayEndsTheRunBySigpipe) {
  TempDir d;
  d.Write("c.txt", Repeat(Complexes(), kCopies));
  d.Write("out.txt", "previous result\n");
  ASSERT_EQ(mkfifo((d / "cmplx-go.txt").c_str(), 0600), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    int null = open("/dev/null", O_WRONLY);
    if (chdir(d.path().c_str()) != 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(126);
    execl(CXEVAL_BINARY, CXEVAL_BINARY, "c.txt", "iGO", kTerms.c_str(), "0.1", "out.txt",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int fd = open((d / "cmplx-go.txt").c_str(), O_RDONLY);  // waits for the run to open it
  ASSERT_GE(fd, 0);
  std::string got;
  char buf[4096];
  while (got.size() < 65536) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(got.substr(0, 5), "C183\t");
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  EXPECT_EQ(d.Read("out.txt"), "previous result\n");
  EXPECT_EQ(Names(d), (std::set<std::string>{"c.txt", "cmplx-go.txt", "out.txt"}));
}

}  // namespace
}  // namespace cxeval::test
