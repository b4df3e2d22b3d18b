// Helpers for end-to-end tests: a private temporary directory, fixture files,
// and runs of the built binary with its standard output captured.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace cxeval::test {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cxeval-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    if (!made) std::abort();
    path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes `content` byte for byte to `name` inside the directory; returns its path.
  std::string Write(const std::string& name, const std::string& content) const {
    std::string p = *this / name;
    std::ofstream f(p, std::ios::binary);
    f << content;
    return p;
  }
  std::string Read(const std::string& name) const { return ReadFile(*this / name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(*this / name); }

  static std::string ReadFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  std::string path_;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Every entry under the directory: regular files by their bytes, links by
// their target, anything else by its kind.
inline std::map<std::string, std::string> Snapshot(const TempDir& d) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(d.path())) {
    std::string name = fs::relative(e.path(), d.path()).string();
    if (e.is_symlink()) {
      all[name] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      all[name] = TempDir::ReadFile(e.path().string());
    } else {
      all[name] = e.is_directory() ? "<dir>" : "<other>";
    }
  }
  return all;
}

// What the tests expect for a file that must not have been written.
inline const std::string kAbsent = "<absent>";

inline std::string ReadOrAbsent(const TempDir& d, const std::string& name) {
  return d.Exists(name) ? d.Read(name) : kAbsent;
}

// "%.3f" of 0/0 as this platform prints it, computed at run time as the
// program computes it.
inline std::string Nan3() {
  volatile double zero = 0.0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", zero / zero);
  return buf;
}

struct RunResult {
  std::string out;  // standard output
  int status = -1;  // exit status
};

// "cd CWD && PREFIX BINARY ARGS..." with the directory, binary and every
// argument quoted for the shell; PREFIX is e.g. "exec" or "ulimit -v N; exec".
inline std::string CommandLine(const std::string& cwd, const std::string& prefix,
                               const std::string& binary, const std::vector<std::string>& args) {
  std::string cmd = "cd ";
  cmd += ShellQuote(cwd);
  cmd += " && ";
  cmd += prefix;
  cmd += ' ';
  cmd += ShellQuote(binary);
  for (const auto& a : args) {
    cmd += ' ';
    cmd += ShellQuote(a);
  }
  return cmd;
}

// Runs a shell command line and captures its standard output.
inline RunResult RunShell(const std::string& cmd) {
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Runs the cxeval binary with `args` in directory `cwd`; standard error is
// discarded.
inline RunResult RunCxeval(const std::string& cwd, const std::vector<std::string>& args,
                           const std::string& binary = CXEVAL_BINARY) {
  return RunShell(CommandLine(cwd, "exec", binary, args) + " 2>/dev/null");
}

}  // namespace cxeval::test
