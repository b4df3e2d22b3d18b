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

#include "common/stop.h"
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
// RemoveDirectoryIfFailed's directory, changed likewise.
std::string made_dir;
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
  if (!made_dir.empty()) rmdir(made_dir.c_str());
  // Blocked while the handler runs: delivered with the default action, which
  // ends the process, as soon as it returns.
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}

// A write beyond the file-size limit (ulimit -f) then fails with EFBIG and
// takes the ordinary error path, which removes the temporaries, instead of
// ending the process with them in place. Left alone when already handled.
void IgnoreFileSizeSignal() {
  struct sigaction old = {};
  if (sigaction(SIGXFSZ, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
      old.sa_handler == SIG_DFL)
    signal(SIGXFSZ, SIG_IGN);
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

// The descriptor that `path` names when it is one of this process's open
// descriptors (/proc/self/fd/N, /dev/fd/N), else -1.
int DescriptorNamed(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return -1;
  int fd = 0;
  for (size_t i = slash + 1; i < path.size(); ++i) {
    char c = path[i];
    if (c < '0' || c > '9' || fd > (INT_MAX - 9) / 10) return -1;
    fd = fd * 10 + (c - '0');
  }
  char* dir = realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr);
  if (!dir) return -1;
  std::string d = dir;
  std::free(dir);
  // /proc/self/fd and /dev/fd resolve to the process's own directory; the
  // task directories of its threads share its descriptors.
  const std::string own = "/proc/" + std::to_string(getpid());
  if (d == own + "/fd") return fd;
  if (d.compare(0, own.size() + 6, own + "/task/") == 0 && d.size() > 3 &&
      d.compare(d.size() - 3, 3, "/fd") == 0)
    return fd;
  return -1;
}

// Where a write to `path` lands: follows symbolic links one by one, so that
// a dangling link leads to the file to create, and a link into the
// descriptor directory (/dev/stdout) to the descriptor (set in `fd`, else
// -1). False on a loop of links.
bool Follow(const char* path, std::string& target, int& fd) {
  target = path;
  fd = -1;
  for (int hops = 0; hops < 40; ++hops) {
    fd = DescriptorNamed(target);
    if (fd >= 0) return true;
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) return true;
    link.resize(static_cast<size_t>(n));
    size_t slash = target.rfind('/');
    if (link.empty() || link[0] == '/' || slash == std::string::npos) {
      target = link;
    } else {
      target = target.substr(0, slash + 1) + link;
    }
  }
  errno = ELOOP;
  return false;
}

// The replacement belongs to whom the file belonged, as far as this user may
// give it away: the group alone when the owner cannot be kept (not root), and
// nothing when neither can.
void KeepOwner(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Whether OpenOutput would succeed, judged without creating anything.
bool Writable(const char* path) {
  std::string target;
  int named;
  if (!Follow(path, target, named)) return false;
  if (named >= 0) {
    int flags = fcntl(named, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
  }
  if (target.empty() || target.back() == '/') return false;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    if (access(target.c_str(), W_OK) != 0) return false;
    if (!S_ISREG(st.st_mode)) return true;
  }
  std::string dir = DirectoryOf(target);
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(dir.c_str(), W_OK | X_OK) == 0;
}

mode_t CreationMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int OpenOutput(const char* path, int& id) {
  id = -1;
  IgnoreFileSizeSignal();
  std::string target;
  int named;
  if (!Follow(path, target, named)) return -1;
  if (named >= 0) {
    // Written through, where the caller's shell opened it (">> log" appends),
    // never renamed over.
    int flags = fcntl(named, F_GETFL);
    if (flags < 0) return -1;
    if ((flags & O_ACCMODE) == O_RDONLY) {
      errno = EBADF;
      return -1;
    }
    return fcntl(named, F_DUPFD_CLOEXEC, 0);
  }
  mode_t mode;
  struct stat st;
  bool replaces = stat(target.c_str(), &st) == 0;
  if (replaces) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (!S_ISREG(st.st_mode)) return open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (access(target.c_str(), W_OK) != 0) return -1;  // read-only: keep it so
    mode = st.st_mode & 07777;                         // setgid and sticky bits too
  } else {
    mode = CreationMode();
  }
  std::string dir = DirectoryOf(target);
  size_t slash = target.rfind('/');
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
  if (replaces) KeepOwner(fd, st);
  // After the owner, whose change may clear bits; a file with the wrong mode
  // still holds the right bytes.
  (void)fchmod(fd, mode);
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

void RemoveDirectoryIfFailed(const char* dir) {
  InstallHandlers();
  SignalBlock block;
  made_dir = dir;
}

namespace {

// How a temporary went into place, so that it can be taken back out.
enum class Placed { kExchanged, kCreated, kBackedUp, kReplaced };

// A name beside `temp` that nothing holds, for a link to the file it
// replaces: mkostemp's own, freed again (link does not overwrite).
bool BackupName(const std::string& temp, std::string& name) {
  name = temp + "~XXXXXX";
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  unlink(name.c_str());
  return true;
}

// A call the file system (or the kernel) does not offer.
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Puts the temporary of `p` in place of its target, keeping what was there
// for TakeBack: swapped with the temporary in one step where the file system
// can (the temporary then holds the old file), else linked under a backup
// name first. A file system without links either is replaced outright, with
// no way back (kReplaced).
bool Place(const Pending& p, Placed& how, std::string& backup) {
  backup.clear();
  const char* from = p.temp.c_str();
  const char* to = p.target.c_str();
  for (int tries = 0; tries < 2; ++tries) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
      how = Placed::kExchanged;
      return true;
    }
    if (errno == ENOENT) {  // nothing there to keep (or the temporary is gone)
      how = Placed::kCreated;
      if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
      if (errno == EEXIST) continue;  // made meanwhile: swapped after all
      return Unsupported(errno) && rename(from, to) == 0;
    }
    if (!Unsupported(errno)) return false;
    how = Placed::kReplaced;
    if (BackupName(p.temp, backup) && link(to, backup.c_str()) == 0) {
      how = Placed::kBackedUp;
    } else {
      backup.clear();
    }
    if (rename(from, to) == 0) return true;
    if (!backup.empty()) unlink(backup.c_str());
    backup.clear();
    return false;
  }
  return false;
}

// Undoes Place: the old file back at its target.
void TakeBack(const Pending& p, Placed how, const std::string& backup) {
  switch (how) {
    case Placed::kExchanged:
      renameat2(AT_FDCWD, p.temp.c_str(), AT_FDCWD, p.target.c_str(), RENAME_EXCHANGE);
      break;
    case Placed::kCreated:
      unlink(p.target.c_str());
      break;
    case Placed::kBackedUp:
      rename(backup.c_str(), p.target.c_str());
      break;
    case Placed::kReplaced:
      break;
  }
}

}  // namespace

bool FinishOutputs(bool success) {
  bool keep = success && !run_failed;
  if (keep && StopAsked()) keep = false;
  {
    SignalBlock block;
    // All or none: when one temporary cannot be put in place, those put
    // before it are taken back out, so that a directory of outputs never
    // holds some new files beside old ones.
    struct Done {
      size_t at;
      Placed how;
      std::string backup;
    };
    std::vector<Done> done;
    if (keep) {
      done.reserve(pending.size());
      std::string backup;
      for (size_t i = 0; i < pending.size() && keep; ++i) {
        const Pending& p = pending[i];
        Placed how;
        if (p.closed && Place(p, how, backup)) {
          done.push_back({i, how, backup});
          continue;
        }
        ReportError("Error: cannot write file %s\n", p.shown.c_str());
        keep = false;
      }
      if (!keep)
        for (size_t k = done.size(); k-- > 0;)
          TakeBack(pending[done[k].at], done[k].how, done[k].backup);
    }
    // What is left under a temporary's name is the new file of a failed run
    // or the old file of one that succeeded (swapped out): gone either way.
    for (const Pending& p : pending) unlink(p.temp.c_str());
    for (const Done& d : done)
      if (!d.backup.empty()) unlink(d.backup.c_str());
    pending.clear();
    if (!keep && !made_dir.empty()) rmdir(made_dir.c_str());
    made_dir.clear();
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
    // A dangling link stands for the file it would create.
    std::string target;
    int fd;
    f.resolved = Resolve(Follow(path, target, fd) ? target.c_str() : path);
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

std::string CheckOutputs(const std::vector<const char*>& inputs,
                         const std::vector<const char*>& outputs) {
  std::string clash = OutputClash(inputs, outputs);
  if (!clash.empty()) return clash;
  for (const char* p : outputs)
    if (!Writable(p)) return std::string("Error: cannot open file ") + p + " for write\n";
  return "";
}

}  // namespace cxeval
