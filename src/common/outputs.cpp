#include "common/outputs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "common/writer.h"

namespace cxeval {

namespace {

struct Pending {
  std::string shown;   // the path as given, for messages
  std::string target;  // where the file goes (a link's target)
  std::string temp;
  bool closed = false;
};

// Changed only while the handled signals are blocked, so the handler never
// sees it half-changed; the handler only reads it.
std::vector<Pending> pending;
// A reader on another thread may mark the run failed.
std::atomic<bool> run_failed{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Blocks the handled signals for its lifetime.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t saved_;
};

extern "C" void RemoveTemporariesAndDie(int sig) {
  int saved = errno;
  for (const Pending& p : pending) unlink(p.temp.c_str());
  // Blocked while the handler runs: delivered with the default action, which
  // ends the process, as soon as it returns.
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa = {};
  sa.sa_handler = RemoveTemporariesAndDie;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  for (int s : kSignals) {
    struct sigaction old = {};
    if (sigaction(s, nullptr, &old) != 0) continue;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL) sigaction(s, &sa, nullptr);
  }
}

// Where a write to `path` lands: the target of a symbolic link, else `path`.
std::string Target(const char* path) {
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* r = realpath(path, nullptr)) {
      std::string t = r;
      std::free(r);
      return t;
    }
  }
  return path;
}

mode_t CreationMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int OpenOutput(const char* path, int& id) {
  id = -1;
  const std::string target = Target(path);
  mode_t mode;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (!S_ISREG(st.st_mode)) return open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (access(target.c_str(), W_OK) != 0) return -1;  // read-only: keep it so
    mode = st.st_mode & 0777;
  } else {
    mode = CreationMode();
  }
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) {
    errno = EISDIR;
    return -1;
  }
  // Room for the dot and the suffix within a name's length limit.
  if (base.size() > 200) base.resize(200);
  Pending entry{path, target, dir + "/." + base + ".XXXXXX", false};

  SignalBlock block;
  InstallHandlers();
  pending.reserve(pending.size() + 1);  // nothing can throw once the file exists
  int fd = mkostemp(entry.temp.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  (void)fchmod(fd, mode);  // a file with the wrong mode still holds the right bytes
  pending.push_back(std::move(entry));
  id = static_cast<int>(pending.size()) - 1;
  return fd;
}

bool CloseOutput(int fd, int id) {
  bool ok = close(fd) == 0 || errno == EINTR;
  if (id >= 0 && static_cast<size_t>(id) < pending.size())
    pending[static_cast<size_t>(id)].closed = ok;
  return ok;
}

void MarkRunFailed() { run_failed = true; }
bool RunFailed() { return run_failed; }

bool FinishOutputs(bool success) {
  bool keep = success && !run_failed;
  {
    SignalBlock block;
    for (const Pending& p : pending) {
      if (keep && p.closed && rename(p.temp.c_str(), p.target.c_str()) == 0) continue;
      if (keep) {
        ReportError("Error: cannot write file %s\n", p.shown.c_str());
        keep = false;
      }
      unlink(p.temp.c_str());
    }
    pending.clear();
  }
  run_failed = false;
  return keep;
}

namespace {

struct FileId {
  const char* path;
  bool exists = false;
  bool device = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string resolved;
};

// An absolute path without links, ".", "..", or repeated slashes, as far as
// the directories exist.
std::string Resolve(const char* path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p(path);
  fs::path parent = p.parent_path();
  if (parent.empty()) parent = ".";
  fs::path dir = fs::canonical(parent, ec);
  if (ec) return fs::absolute(p, ec).lexically_normal().string();
  return (dir / p.filename()).lexically_normal().string();
}

FileId Identify(const char* path) {
  FileId f;
  f.path = path;
  struct stat st;
  if (stat(path, &st) == 0) {
    f.exists = true;
    f.device = S_ISCHR(st.st_mode);
    f.dev = st.st_dev;
    f.ino = st.st_ino;
  } else {
    f.resolved = Resolve(path);
  }
  return f;
}

bool Same(const FileId& a, const FileId& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.dev == b.dev && a.ino == b.ino && !a.device;
  return a.resolved == b.resolved;
}

}  // namespace

std::string OutputClash(const std::vector<const char*>& inputs,
                        const std::vector<const char*>& outputs) {
  std::vector<FileId> in, out;
  for (const char* p : inputs) in.push_back(Identify(p));
  for (const char* p : outputs) out.push_back(Identify(p));
  for (size_t i = 0; i < out.size(); ++i) {
    for (const FileId& f : in)
      if (Same(out[i], f))
        return std::string("Error: output file ") + out[i].path + " and input file " + f.path +
               " are the same file\n";
    for (size_t k = 0; k < i; ++k)
      if (Same(out[i], out[k]))
        return std::string("Error: output files ") + out[k].path + " and " + out[i].path +
               " are the same file\n";
  }
  return "";
}

}  // namespace cxeval
