// The progress line: drawn on standard error only when that is a terminal,
// and never part of any output of a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace cxeval::test {
namespace {

std::string Ex(const char* name) { return std::string(CXEVAL_EXAMPLES) + "/" + name; }

const std::vector<std::vector<std::string>>& Runs() {
  static const std::vector<std::vector<std::string>> runs = {
      {Ex("complexes_mcl.txt"), "GO", Ex("gosim.txt"), Ex("ids.txt"), "0.1", "out.txt"},
      {Ex("complexes_mcl.txt"), "iGO", Ex("terms.txt"), "0.1", "out.txt"},
      {Ex("complexes_mcl.txt"), "Huh-loc", Ex("loc.txt"), "0.1", "out.txt"},
  };
  return runs;
}

// Runs the binary in `cwd` with standard output to `out` and standard error
// to `err` (files in cwd), the line allowed from the first moment on.
int RunRedirected(const TempDir& cwd, const std::vector<std::string>& args) {
  std::string cmd = CommandLine(cwd.path(), "CXEVAL_PROGRESS_AFTER_MS=0 exec", CXEVAL_BINARY, args);
  cmd += " >stdout 2>stderr </dev/null";
  return std::system(cmd.c_str());
}

TEST(Progress, SilentWhenStandardErrorIsNotATerminal) {
  for (const auto& args : Runs()) {
    SCOPED_TRACE(args[1]);
    TempDir d;
    ASSERT_EQ(RunRedirected(d, args), 0);
    // The coverage line alone: no progress.
    const std::string err = d.Read("stderr");
    EXPECT_EQ(err.rfind(args[1] + ": ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(err.find('\r'), std::string::npos) << err;
    EXPECT_NE(d.Read("stdout"), "");
  }
}

// Under a pseudo-terminal the line shows up on standard error, ends erased,
// and standard output and the output file are those of a run without it.
TEST(Progress, DrawnOnATerminalAndKeptOutOfTheOutputs) {
  for (const auto& args : Runs()) {
    SCOPED_TRACE(args[1]);
    TempDir plain;
    ASSERT_EQ(RunRedirected(plain, args), 0);

    TempDir d;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
    if (pid == 0) {
      if (chdir(d.path().c_str()) != 0) _exit(126);
      int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
      setenv("CXEVAL_PROGRESS_AFTER_MS", "0", 1);
      setenv("TERM", "xterm", 1);
      std::vector<char*> argv{const_cast<char*>(CXEVAL_BINARY)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(CXEVAL_BINARY, argv.data());
      _exit(127);
    }
    std::string screen;
    char buf[4096];
    for (;;) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        screen.append(buf, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EIO once the child has gone
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // One line stays: the coverage line, on a line of its own.
    const size_t coverage = screen.find(args[1] + ": ");
    ASSERT_NE(coverage, std::string::npos) << screen;
    ASSERT_GE(coverage, 4u);
    EXPECT_EQ(screen.substr(coverage - 4, 4), "\r\033[K") << screen;
    const size_t end = screen.find("\r\n", coverage);
    ASSERT_NE(end, std::string::npos) << screen;
    screen.erase(coverage, end + 2 - coverage);
    EXPECT_EQ(screen.find('\n'), std::string::npos) << screen;

    EXPECT_EQ(screen.rfind("\r", 0), 0u) << screen;
    EXPECT_NE(screen.find("%\033[K"), std::string::npos) << screen;
    EXPECT_NE(screen.find("complexes_mcl.txt"), std::string::npos) << screen;
    ASSERT_GE(screen.size(), 4u);
    EXPECT_EQ(screen.substr(screen.size() - 4), "\r\033[K") << screen;
    EXPECT_EQ(d.Read("stdout"), plain.Read("stdout"));
    EXPECT_EQ(d.Read("out.txt"), plain.Read("out.txt"));
  }
}

}  // namespace
}  // namespace cxeval::test
